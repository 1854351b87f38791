// pntg encode as a user runs it: every input kind and depth, the page
// layouts, output naming, and the messages for inputs it cannot use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pntg::test::runPntg;
using pntg::test::ScratchDir;
using pntg::test::shellQuote;
using pntg::test::ToolRun;

// The 576 x 720 pixels of a MacPaint file, 1 = black, decoded by the tool.
std::vector<bool> decoded(const ScratchDir& dir, const std::string& mac) {
  // The trailing "-" sends the PBM to standard output, so the pixels come back in run.out and no
  // second file has to be named, read and removed.
  ToolRun run = runPntg(dir, "decode --format pbm " + shellQuote(mac) + " -");
  const std::string header = "P4\n576 720\n";
  std::vector<bool> pixels;
  // A failed run or an unexpected header gives an empty vector, not a test failure. Callers
  // therefore check for 576 * 720 pixels before they index the result.
  if (run.exit != 0 || run.out.compare(0, header.size(), header) != 0) return pixels;
  // A raw PBM packs eight pixels to a byte, leftmost in the top bit. As 576 is a multiple of 8,
  // rows carry no padding and one running index serves the whole page: pixel 10 is in byte 1,
  // shifted down by 5.
  for (int i = 0; i < 576 * 720; ++i)
    pixels.push_back((uint8_t(run.out[header.size() + size_t(i / 8)]) >> (7 - i % 8)) & 1);
  return pixels;
}

// Colour bands of 90 rows each, and whether each is black: luminance
// (5 green + 2 red + blue) / 8 below 128.
struct Band {
  uint8_t red, green, blue;
  bool black;
};
// The eight bands of 90 rows fill the 720 rows exactly. The verdicts are written out by hand and
// must follow the luminance rule: pure red gives 510 / 8 = 63 and is black, pure green gives 1275
// / 8 = 159 and is white. The values keep well away from 128, so rounding at a low sample depth
// can't flip a band.
constexpr Band kBands[8] = {
    {0, 0, 0, true},   {255, 255, 255, false}, {60, 60, 60, true}, {200, 200, 200, false},
    {255, 0, 0, true}, {255, 255, 0, false},   {0, 255, 0, false}, {0, 0, 255, true},
};
// Adding 4 before dividing by 8 rounds to the nearest grey: red becomes 64 and green 159, each on
// the same side of 128 as its verdict.
uint8_t grayOf(const Band& b) { return uint8_t((5 * b.green + 2 * b.red + b.blue + 4) / 8); }

void writeText(const std::filesystem::path& path, const std::string& text) {
  pntg::test::writeFile(path, Bytes(text.begin(), text.end()));
}

// A netpbm image of the bands, 576 x 720: kind 1-6, largest sample value.
void writeBands(const std::filesystem::path& path, int kind, int maxValue) {
  // Netpbm numbers its kinds in two runs of three: 1 to 3 are written as text and 4 to 6 as bytes,
  // each run going bitmap, grey, colour.
  const bool plain = kind <= 3, bits = kind == 1 || kind == 4, color = kind == 3 || kind == 6;
  std::string text = "P" + std::to_string(kind) + "\n# bands\n576 720\n";
  // Bitmaps have no line for the largest value, so maxValue is ignored for kinds 1 and 4; writing
  // it there would be taken as pixel data.
  if (!bits) text += std::to_string(maxValue) + "\n";
  Bytes raw(text.begin(), text.end());
  for (int y = 0; y < 720; ++y) {
    const Band& b = kBands[y / 90];
    if (bits) {
      // Black and white only: the band's verdict.
      for (int x = 0; x < 576; x += 8) {
        // Each step of x covers eight pixels: eight digits in the text form, or one whole byte in
        // the raw form. In both, 1 is black, the reverse of grey samples, where 0 is black.
        if (plain)
          for (int k = 0; k < 8; ++k) raw.push_back(b.black ? '1' : '0');
        else raw.push_back(b.black ? 0xFF : 0x00);
      }
      if (plain) raw.push_back('\n');
      continue;
    }
    std::vector<int> samples = color ? std::vector<int>{b.red, b.green, b.blue} : std::vector<int>{grayOf(b)};
    for (int x = 0; x < 576; ++x)
      for (int s : samples) {
        // Scales 0..255 to 0..maxValue, rounding to nearest. With a maximum of 100, grey 60
        // becomes (6000 + 127) / 255 = 24, still below half. The largest product, 255 * 65535,
        // fits in an int.
        int v = (s * maxValue + 127) / 255;
        if (plain) {
          // Samples in the text form need white space between them, and a line break counts as
          // such. In colour, the three samples of each sixteenth pixel all end in a break, which a
          // reader must accept as well.
          std::string n = std::to_string(v) + (x % 16 == 15 ? "\n" : " ");
          raw.insert(raw.end(), n.begin(), n.end());
        } else if (maxValue > 255) {
          // Raw samples take two bytes once the largest value passes 255, the high byte first:
          // 4095 is written as 0F FF. The test sizes 4095 and 65535 come through here.
          raw.push_back(uint8_t(v >> 8));
          raw.push_back(uint8_t(v));
        } else {
          raw.push_back(uint8_t(v));
        }
      }
  }
  pntg::test::writeFile(path, raw);
}

// Compares a decoded page with the band verdicts. Inputs with greys or colours must be encoded
// with --dither none, since dots within a band would break the comparison. A failed ASSERT leaves
// only this helper, so the calling test goes on to its next case.
void expectBands(const ScratchDir& dir, const std::string& mac, const std::string& what,
                 bool transparentFirstBand = false) {
  std::vector<bool> pixels = decoded(dir, mac);
  ASSERT_EQ(pixels.size(), size_t(576 * 720)) << what;
  // Steps of 45 visit two rows in each band, its first and its middle one. The first row catches a
  // picture that has slipped down even by one row. Steps of 97 give six columns, 0 to 485, which
  // fall at different bit positions within their bytes.
  for (int y = 0; y < 720; y += 45) {
    bool want = kBands[y / 90].black && !(transparentFirstBand && y < 90);
    for (int x = 0; x < 576; x += 97) ASSERT_EQ(pixels[size_t(y * 576 + x)], want) << what << " at " << x << ", " << y;
  }
}

TEST(Encode, EveryNetpbmKindAndDepth) {
  ScratchDir dir;
  // The maxima are chosen around the format's edges: 255 is the last one-byte value, 4095 and
  // 65535 need two bytes, and 100 or 200 are wrong if the samples are used without scaling to the
  // maximum.
  const struct {
    int kind, maxValue;
  } cases[] = {{1, 1},   {4, 1},   {2, 255}, {5, 255},  {5, 100},  {2, 1000}, {5, 65535},
               {3, 255}, {6, 255}, {6, 200}, {3, 4095}, {6, 4095}, {6, 65535}};
  for (const auto& c : cases) {
    char what[32], name[32];
    std::snprintf(what, sizeof what, "P%d up to %d", c.kind, c.maxValue);
    std::snprintf(name, sizeof name, "bands%d-%d.pnm", c.kind, c.maxValue);
    std::string in = dir.file(name);
    writeBands(in, c.kind, c.maxValue);
    ASSERT_EQ(runPntg(dir, "encode --dither none " + shellQuote(in)).exit, 0) << what;
    // No output was named, so the tool is expected to write beside the input, with the extension
    // changed to .mac.
    expectBands(dir, std::filesystem::path(in).replace_extension(".mac").string(), what);
  }
}

TEST(Encode, EveryPngColourTypeAndDepth) {
  if (!pntg::test::commandExists("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ScratchDir dir;
  writeBands(dir.file("bands.ppm"), 6, 255);
  writeBands(dir.file("bands.pgm"), 5, 255);
  writeBands(dir.file("bands.pbm"), 4, 1);
  // The alpha cases make the first (black) band transparent: it prints white.
  const std::string alpha =
      " \\( +clone -fill white -colorize 100 -fill black -draw 'rectangle 0,0 575,89' \\) -alpha off"
      " -compose copy_opacity -composite ";
  // The options are a std::string because the alpha cases are joined from pieces, while the other
  // two texts are plain literals. The flag says whether the first band was made transparent and
  // should come out white.
  const struct {
    const char* what;
    const char* source;
    std::string options;
    bool transparentFirstBand;
  } cases[] = {
      {"grey 1 bit", "bands.pbm", "-define png:color-type=0 -define png:bit-depth=1", false},
      {"grey 2 bits", "bands.pbm", "-define png:color-type=0 -define png:bit-depth=2", false},
      {"grey 4 bits", "bands.pbm", "-define png:color-type=0 -define png:bit-depth=4", false},
      {"grey 8 bits", "bands.pgm", "-define png:color-type=0 -define png:bit-depth=8", false},
      {"grey 16 bits", "bands.pgm", "-depth 16 -define png:color-type=0 -define png:bit-depth=16", false},
      {"palette", "bands.ppm", "-define png:color-type=3 -define png:bit-depth=8", false},
      {"palette 4 bits", "bands.ppm", "-colors 8 -define png:color-type=3 -define png:bit-depth=4", false},
      {"RGB 8 bits", "bands.ppm", "-define png:color-type=2 -define png:bit-depth=8", false},
      {"RGB 16 bits", "bands.ppm", "-depth 16 -define png:color-type=2 -define png:bit-depth=16", false},
      {"grey and alpha", "bands.pgm", alpha + "-define png:color-type=4 -define png:bit-depth=8", true},
      {"grey and alpha 16 bits", "bands.pgm", alpha + "-depth 16 -define png:color-type=4 -define png:bit-depth=16",
       true},
      {"RGBA", "bands.ppm", alpha + "-define png:color-type=6 -define png:bit-depth=8", true},
      {"RGBA 16 bits", "bands.ppm", alpha + "-depth 16 -define png:color-type=6 -define png:bit-depth=16", true},
      {"interlaced", "bands.ppm", "-interlace PNG -define png:color-type=2", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string png = dir.file("case" + std::to_string(n++) + ".png");
    std::string convert = "convert " + shellQuote(dir.file(c.source)) + " " + c.options + " " + shellQuote(png);
    // The conversion is checked apart from the encoding, so a PNG that could not be made is not
    // reported as an encoding failure.
    ASSERT_EQ(pntg::test::runCommand(dir, convert).exit, 0) << c.what << ": " << convert;
    ASSERT_EQ(runPntg(dir, "encode --dither none " + shellQuote(png)).exit, 0) << c.what;
    expectBands(dir, std::filesystem::path(png).replace_extension(".mac").string(), c.what, c.transparentFirstBand);
  }
}

// A 300 x 200 PBM of a pattern, and the pixel the layouts should show.
bool patternBit(int x, int y) { return ((x / 5) + (y / 3) + x * y / 97) % 2; }
void writePattern(const std::string& path) {
  std::string text = "P4\n300 200\n";
  Bytes raw(text.begin(), text.end());
  for (int y = 0; y < 200; ++y)
    for (int x0 = 0; x0 < 304; x0 += 8) {
      uint8_t byte = 0;
      // The last byte of a row holds only pixels 296 to 299. Its four low bits stay 0, because
      // patternBit must not be asked for columns that the picture lacks.
      for (int k = 0; k < 8; ++k)
        if (x0 + k < 300 && patternBit(x0 + k, y)) byte |= uint8_t(0x80 >> k);
      raw.push_back(byte);
    }
  pntg::test::writeFile(path, raw);
}

TEST(Encode, PageLayouts) {
  ScratchDir dir;
  std::string in = dir.file("pattern.pbm");
  writePattern(in);
  const struct {
    const char* option;
    // The index is row * 300 + column in the 300 x 200 source, which the loop below splits again
    // with / 300 and % 300. In the fit case, page pixel (10, 200) gives row 32 * 200 / 384 = 16
    // and column 3000 / 576 = 5, so 4805. The row must be divided down to a whole number before it
    // is multiplied by 300, or its fraction would leak into the column.
    std::function<int(int, int)> source;  // source pixel index of page (x, y), -1 for white
  } cases[] = {
      // Fit: 576 x 384, centred from row 168.
      {"--fit", [](int x, int y) { return y < 168 || y >= 552 ? -1 : (y - 168) * 200 / 384 * 300 + x * 300 / 576; }},
      {"--stretch", [](int x, int y) { return y * 200 / 720 * 300 + x * 300 / 576; }},
      // Centre: unscaled from column 138 and row 260.
      {"--center",
       [](int x, int y) { return x < 138 || x >= 438 || y < 260 || y >= 460 ? -1 : (y - 260) * 300 + (x - 138); }},
  };
  for (const auto& c : cases) {
    // Skipping the two dashes turns the option into a file name such as fit.mac, so each layout
    // has its own output.
    std::string out = dir.file(std::string(c.option + 2) + ".mac");
    ASSERT_EQ(runPntg(dir, "encode " + std::string(c.option) + " " + shellQuote(in) + " " + shellQuote(out)).exit, 0)
        << c.option;
    std::vector<bool> pixels = decoded(dir, out);
    ASSERT_EQ(pixels.size(), size_t(576 * 720)) << c.option;
    // All 414720 pixels are compared, not a sample, since a shift by one row or column would leave
    // much of the pattern matching.
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 576; ++x) {
        int s = c.source(x, y);
        bool want = s >= 0 && patternBit(s % 300, s / 300);
        ASSERT_EQ(pixels[size_t(y * 576 + x)], want) << c.option << " at " << x << ", " << y;
      }
  }
}

// A palette image is smoothed as its colours: shrunk onto the page a band
// of rows at a time, or grown, it gives the page its colours as an RGB image
// give, for every layout and smoothing resize.
TEST(Encode, APaletteImageGivesThePageOfItsColours) {
  if (!pntg::test::commandExists("ppmtogif")) GTEST_SKIP() << "netpbm is not installed";
  ScratchDir dir;
  // The sizes cover different resizing: 1000 x 1700 shrinks both ways, 300 x 200 grows both ways,
  // and 2001 x 333 stretched onto the page shrinks in width but grows in height.
  for (auto [width, height] : {std::pair{1000, 1700}, std::pair{2001, 333}, std::pair{300, 200}}) {
    // Sixteen colours in blocks of 37 x 23 pixels.
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    // Sixteen colours fit in a GIF palette, so the GIF holds exactly the colours of the PPM and
    // the two pages can be compared bit for bit. The block number rises by 1 across and by 3 down,
    // modulo 16, so neighbouring blocks differ in colour and smoothing has edges to work on.
    const std::string make = "python3 -c \"import sys\nw,h=" + std::to_string(width) + "," + std::to_string(height) +
                             "\ncolors=[bytes((i*53%256,i*97%256,i*151%256)) for i in range(16)]\n"
                             "sys.stdout.buffer.write(b'P6 %d %d 255\\n'%(w,h)+b''.join(colors[(x//37+y//23*3)%16] "
                             "for y in range(h) for x in range(w)))\" > in.ppm && ppmtogif in.ppm > in.gif 2>/dev/null";
    ASSERT_EQ(pntg::test::runCommand(dir, make).exit, 0) << size;
    for (const char* layout : {"--fit", "--stretch"}) {
      for (const char* resize : {"auto", "resample", "spline"}) {
        const std::string options =
            std::string("encode ").append(layout).append(" --resize ").append(resize).append(" ");
        const std::string what = std::string(size).append(" ").append(options);
        ASSERT_EQ(runPntg(dir, options + "in.gif gif.mac").exit, 0) << what;
        // Both runs must take the same options. Dithering is left at its default, so a small
        // difference in the smoothed colours can show up as moved dots.
        ASSERT_EQ(runPntg(dir, options + "in.ppm ppm.mac").exit, 0) << what;
        const std::vector<bool> page = decoded(dir, dir.file("gif.mac"));
        // Checking the size of one page is enough to stop two failed decodes, both empty, from
        // comparing as equal.
        ASSERT_EQ(page.size(), size_t(576 * 720)) << what;
        EXPECT_TRUE(page == decoded(dir, dir.file("ppm.mac"))) << what;
      }
    }
  }
}

// A 1152 x 1440 PBM (a page at twice MacPaint's resolution) of 40
// horizontal lines one pixel thick, all on odd rows, and a vertical one on
// an odd column: halving it by nearest neighbour samples only even rows
// and columns.
void writeThinLines(const std::string& path) {
  std::string text = "P4\n1152 1440\n";
  Bytes raw(text.begin(), text.end());
  for (int y = 0; y < 1440; ++y) {
    // 1440 / 36 gives the 40 lines, on rows 17, 53, 89 and so on. Since 36 is even and 17 odd, all
    // of them fall on odd rows.
    bool line = y % 36 == 17;
    // 0x40 sets the second pixel of the byte that starts at column 296, which puts the vertical
    // line on odd column 297. On the rows of horizontal lines the whole byte is black, so the
    // vertical line has no gaps.
    for (int x0 = 0; x0 < 1152; x0 += 8) raw.push_back(line ? 0xFF : x0 == 296 ? 0x40 : 0x00);
  }
  pntg::test::writeFile(path, raw);
}

// The rows of a decoded page that are black all across, and the columns.
std::pair<int, int> fullLines(const std::vector<bool>& page) {
  // A row or column counts only if it has no white pixel, so a line broken in one place is lost
  // from the count. The inner loops stop at the first white pixel.
  int rows = 0, columns = 0;
  for (int y = 0; y < 720; ++y) {
    bool all = true;
    for (int x = 0; x < 576 && all; ++x) all = page[size_t(y * 576 + x)];
    rows += all;
  }
  for (int x = 0; x < 576; ++x) {
    bool all = true;
    for (int y = 0; y < 720 && all; ++y) all = page[size_t(y * 576 + x)];
    columns += all;
  }
  return {rows, columns};
}

TEST(Encode, ThinLinesSurviveShrinkingToThePage) {
  ScratchDir dir;
  std::string in = dir.file("lines.pbm");
  writeThinLines(in);
  // Halving should map each line to its own row or column, giving 40 and 1. The nearest cases
  // expect none at all, which shows that the input really does lose its lines when pixels are
  // merely sampled.
  const struct {
    const char* options;
    std::pair<int, int> want;  // lines across and down
  } cases[] = {
      {"", {40, 1}},          {"--resize auto", {40, 1}},   {"--resize favor-black", {40, 1}},
      {"--stretch", {40, 1}}, {"--resize nearest", {0, 0}}, {"--stretch --resize nearest", {0, 0}},
  };
  for (const auto& c : cases) {
    std::string out = dir.file("lines.mac");
    std::string args = "encode ";
    args += c.options;
    ASSERT_EQ(runPntg(dir, args + " " + shellQuote(in) + " " + shellQuote(out)).exit, 0) << c.options;
    std::vector<bool> page = decoded(dir, out);
    ASSERT_EQ(page.size(), size_t(576 * 720)) << c.options;
    // Exact counts also reject a page that is too dark: an all-black one would give 720 and 576,
    // not 40 and 1.
    EXPECT_EQ(fullLines(page), c.want) << c.options;
  }
}

// A 1152 x 1440 PBM shaded in mid grey by a checkerboard, as dither and
// MacPaint's grey patterns are.
void writeCheckerboard(const std::string& path) {
  std::string text = "P4\n1152 1440\n";
  Bytes raw(text.begin(), text.end());
  // 144 bytes make a row, and alternating 0xAA with 0x55 shifts the dots by one column on each
  // row. Every 2 x 2 block then holds two black pixels, an average of one half. Sampling only even
  // rows and columns would meet nothing but black, so the bounds of 0.4 to 0.6 also catch that.
  for (int y = 0; y < 1440; ++y) raw.insert(raw.end(), 1152 / 8, y % 2 ? 0x55 : 0xAA);
  pntg::test::writeFile(path, raw);
}

TEST(Encode, ShadedBlackAndWhiteKeepsItsToneWhenShrunk) {
  ScratchDir dir;
  std::string in = dir.file("grey.pbm");
  writeCheckerboard(in);
  const struct {
    const char* options;
    // Bounds are used instead of an exact share because dithering decides where the dots fall and
    // need not hit one half precisely.
    double low, high;  // the share of black pixels on the page
  } cases[] = {
      {"", 0.4, 0.6},  // averaged and dithered again
      {"--resize resample", 0.4, 0.6},
      {"--resize favor-black", 0.95, 1.0},  // every 2 x 2 block holds black
  };
  for (const auto& c : cases) {
    std::string out = dir.file("grey.mac");
    ASSERT_EQ(runPntg(dir, std::string("encode ") + c.options + " " + shellQuote(in) + " " + shellQuote(out)).exit, 0)
        << c.options;
    std::vector<bool> page = decoded(dir, out);
    ASSERT_EQ(page.size(), size_t(576 * 720)) << c.options;
    // The share is taken over the whole page, which the image fills: 1152 x 1440 has the same
    // proportions as 576 x 720, so no white margin lowers it.
    double black = double(std::count(page.begin(), page.end(), true)) / double(page.size());
    EXPECT_GE(black, c.low) << c.options;
    EXPECT_LE(black, c.high) << c.options;
  }
}

TEST(Encode, OutputNamesAndFolders) {
  ScratchDir dir;
  writeBands(dir.file("a.pbm"), 4, 1);
  writeBands(dir.file("b.ppm"), 6, 255);
  // Neither out nor sub exists yet; the tool is expected to make both levels.
  std::string outDir = dir.file("out/sub");
  ASSERT_EQ(runPntg(dir, "encode --dither none -o " + shellQuote(outDir) + " " + shellQuote(dir.file("a.pbm")) + " " +
                             shellQuote(dir.file("b.ppm")))
                .exit,
            0);
  expectBands(dir, outDir + "/a.mac", "a.mac in the folder");
  expectBands(dir, outDir + "/b.mac", "b.mac in the folder");
  // The MacBinary header names the file as it ends up, not a temporary file.
  Bytes mac = pntg::test::readFile(outDir + "/a.mac");
  ASSERT_GT(mac.size(), 8u);
  // In a MacBinary header byte 1 is the length of the name and the name starts at byte 2. For
  // a.mac the length is 5 and the name occupies bytes 2 to 6.
  EXPECT_EQ(std::string(mac.begin() + 2, mac.begin() + 2 + mac[1]), "a.mac");
  EXPECT_EQ(std::filesystem::directory_iterator(outDir) == std::filesystem::directory_iterator(), false);
  size_t files = 0;
  // Two inputs should leave two files, so a third one, under whatever name, fails the count below.
  for (const auto& e : std::filesystem::directory_iterator(outDir)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u) << "no temporary file is left behind";
}

// A batch into a folder that already holds some of its targets treats each
// as a single encode does: a file written over keeps its mode, a link's
// target is written, the input itself is refused and a new file is made;
// both in a folder of few files and in one of more than a batch reads.
TEST(Encode, ABatchIntoAFolderTreatsEachTargetByWhatIsThere) {
  for (int otherFiles : {0, 2000}) {
    SCOPED_TRACE(std::to_string(otherFiles) + " other files in the folder");
    ScratchDir dir;
    const std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    // The extra files are empty and share no name with a target; they only make the folder large.
    for (int i = 0; i < otherFiles; ++i) writeText(out + "/other" + std::to_string(i), "");
    for (const char* name : {"kept.pbm", "linked.pbm", "new.pbm"}) writeBands(dir.file(name), 4, 1);
    // An input in the folder under its target's name: named by its absolute
    // path, its output keeps only its file name.
    writeBands(out + "/self.mac", 4, 1);
    writeText(out + "/kept.mac", "an older file");
    // Mode 0640 differs from the 0644 a new file gets under the common umask of 022, so replacing
    // the file without copying its mode would show.
    std::filesystem::permissions(out + "/kept.mac", std::filesystem::perms(0640));
    // The link's target is relative to the folder holding the link and does not exist yet. The run
    // has to create real.mac through the link.
    std::filesystem::create_symlink("real.mac", out + "/linked.mac");
    ToolRun run = runPntg(dir, "encode -j 2 --dither none -o out kept.pbm linked.pbm new.pbm " +
                                   pntg::test::shellQuote(out + "/self.mac"));
    // One refused input makes the exit status 1, yet the checks below require the other three
    // outputs to be complete.
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("out/self.mac: the output out/self.mac would overwrite the input"), std::string::npos)
        << run.err;
    expectBands(dir, out + "/kept.mac", "the file written over");
    EXPECT_EQ(std::filesystem::status(out + "/kept.mac").permissions(), std::filesystem::perms(0640));
    // Checked along with real.mac, because renaming a finished file over linked.mac would replace
    // the link itself.
    EXPECT_TRUE(std::filesystem::is_symlink(out + "/linked.mac"));
    expectBands(dir, out + "/real.mac", "the link's target");
    expectBands(dir, out + "/new.mac", "the new file");
    Bytes self = pntg::test::readFile(out + "/self.mac");
    // P4 opens a raw PBM, so finding it shows that the input was not replaced by an encoded page.
    EXPECT_EQ(std::string(self.begin(), self.begin() + 2), "P4") << "the input is kept";
  }
}

TEST(Encode, ABatchOnSeveralThreadsReportsInInputOrder) {
  ScratchDir dir;
  std::string inputs;
  for (int i = 0; i < 12; ++i) {
    std::string name = dir.file("in" + std::to_string(i) + ".pbm");
    // Two failures with good inputs before, between and after them show both that the reports are
    // ordered and that a failure does not stop the batch.
    if (i == 3 || i == 8) {
      writeText(name, "P4\n576 720\n");  // no pixel data
    } else {
      writeBands(name, 4, 1);
    }
    inputs += ' ';
    inputs += shellQuote(name);
  }
  // No --dither none is needed here: the good inputs are pure black and white at page size, so
  // their bands should come through unchanged.
  ToolRun run = runPntg(dir, "encode -j 4 -o " + shellQuote(dir.file("out")) + inputs);
  EXPECT_EQ(run.exit, 1);
  const std::string& messages = run.err;
  size_t third = messages.find("in3.pbm: truncated"), eighth = messages.find("in8.pbm: truncated");
  EXPECT_NE(third, std::string::npos) << messages;
  EXPECT_NE(eighth, std::string::npos) << messages;
  // With four threads, input 8 may be finished before input 3, so the tool can't simply print each
  // message as its work ends.
  EXPECT_LT(third, eighth) << messages;
  // Counting line breaks ensures that each failure takes one line and that the good inputs add
  // nothing to the error output.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 2) << messages;
  for (int i = 0; i < 12; ++i) {
    std::string mac = dir.file("out/in" + std::to_string(i) + ".mac");
    if (i == 3 || i == 8) {
      // A failed input must leave no output behind, not even an empty or partial one.
      EXPECT_FALSE(std::filesystem::exists(mac)) << mac;
    } else {
      expectBands(dir, mac, "batch file " + std::to_string(i));
    }
  }
}

TEST(Encode, InputsItCannotUseAreNamedAndLoseNothing) {
  ScratchDir dir;
  writeText(dir.file("empty.ppm"), "");
  writeText(dir.file("text.ppm"), "hello, world\n");
  writeText(dir.file("nopixels.ppm"), "P6\n0 0\n255\n");
  // 4 x 4 pixels of three bytes need 48 bytes, but only ten follow the header.
  writeText(dir.file("short.ppm"), "P6\n4 4\n255\n0123456789");
  writeText(dir.file("maxval.pgm"), "P2\n2 1\n10\n5 11\n");
  // The second raw byte is 11, above the stated maximum of 10. The text form in the line before
  // holds the same two samples, so both readers are held to the same limit.
  writeText(dir.file("maxval-raw.pgm"), "P5\n2 1\n10\n\x05\x0b");
  // The eight signature bytes are complete, so the file is recognised as a PNG and has to fail
  // later, in its contents, with a message other than the one for unknown formats.
  writeText(dir.file("broken.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "not really");
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"missing.ppm", "no such file"},
      {"empty.ppm", "empty file"},
      {"text.ppm", "not an image of a format the tool reads: PNG, JPEG, GIF"},
      {"nopixels.ppm", "the image has no pixels"},
      {"short.ppm", "truncated"},
      {"maxval.pgm", "exceeds the largest value"},
      {"maxval-raw.pgm", "exceeds the largest value"},
      {"broken.png", "damaged PNG"},
  };
  for (const auto& c : cases) {
    std::string out = dir.file("kept.mac");
    // Written afresh for each case, so a file lost in one case can't affect the next. It stands at
    // the output path to show that a failed encode leaves what was there.
    writeText(out, "an older file");
    ToolRun run = runPntg(dir, "encode " + shellQuote(dir.file(c.file)) + " " + shellQuote(out));
    EXPECT_EQ(run.exit, 1) << c.file;
    const std::string& text = run.err;
    // The message has to begin with the program and the full path as given, which tells the user
    // which input failed.
    EXPECT_NE(text.find("pntg: " + dir.file(c.file) + ": "), std::string::npos) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.file << ": " << text;
    Bytes kept = pntg::test::readFile(out);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "an older file") << c.file;
  }
}

TEST(Encode, Usage) {
  ScratchDir dir;
  // Status 2 stands for a command line that can't be used, apart from the 1 given for an input
  // that fails. None of the files named here exist, so a 2 also shows that the arguments are
  // judged before any input is opened.
  EXPECT_EQ(runPntg(dir, "encode").exit, 2);
  EXPECT_EQ(runPntg(dir, "encode --bogus x.pbm").exit, 2);
  // Two names are read as input and output; a third has no meaning without -o.
  EXPECT_EQ(runPntg(dir, "encode a.pbm b.pbm c.pbm").exit, 2);
  EXPECT_EQ(runPntg(dir, "encode -o").exit, 2);
  EXPECT_EQ(runPntg(dir, "encode -j 0 -o out a.pbm").exit, 2);
  // The option takes the next word as its value, so a.pbm is read as a resize method and no input
  // remains.
  EXPECT_EQ(runPntg(dir, "encode --resize a.pbm").exit, 2);
  EXPECT_EQ(runPntg(dir, "encode --resize bicubic a.pbm").exit, 2);
  ToolRun help = runPntg(dir, "encode --help");
  EXPECT_EQ(help.exit, 0);
  // Help that was asked for goes to standard output with status 0, unlike the errors above.
  EXPECT_NE(help.out.find("usage: pntg encode"), std::string::npos);
}

}  // namespace
