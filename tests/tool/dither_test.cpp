// pntg dither and pntg encode --dither, run as a user runs them: the
// palettes, the methods, the output formats, and what is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pnm_image.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using pntg::test::runPntg;
using pntg::test::ScratchDir;
using pntg::test::shellQuote;
using Bytes = std::vector<uint8_t>;
using pntg::test::Picture;
using pntg::test::readPnm;
using pntg::test::Rgb;
using pntg::test::writePnm;

// A grey ramp across 256 columns, 64 rows.
Rgb ramp(int x, int) { return {uint8_t(x), uint8_t(x), uint8_t(x)}; }

// Dithering swaps grey levels for a density of white dots, so the check measures whole areas and
// not single pixels. The list also holds ordered and clustered, which have to keep the tone just
// as the diffusing methods do. Each method rewrites the same out.pbm.
TEST(Dither, ErrorDiffusionKeepsTheGrayOfEveryColumnBand) {
  ScratchDir dir;
  writePnm(dir.file("ramp.pgm"), 256, 64, false, ramp);
  for (const char* method : {"floyd", "stucki", "burkes", "sierra", "stevenson", "jarvis", "ordered", "clustered"}) {
    const pntg::test::ToolRun run = runPntg(dir, std::string("dither --method ") + method + " ramp.pgm out.pbm");
    ASSERT_EQ(run.exit, 0) << method << ": " << run.err;
    const Picture out = readPnm(pntg::test::readFile(dir.file("out.pbm")));
    ASSERT_EQ(out.pixels.size(), size_t(256 * 64)) << method;
    // Bands of 32 columns: the share of white follows the band's mean grey.
    for (int band = 0; band < 8; ++band) {
      int white = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = band * 32; x < band * 32 + 32; ++x) white += out.pixels[size_t(y * 256 + x)].r == 255;
      // The mean grey of columns band * 32 to band * 32 + 31 is band * 32 + 15.5. Band 3 covers
      // greys 96 to 127, mean 111.5, so about 895 of its 2048 pixels should be white. The
      // tolerance of 12 grey levels allows some 96 pixels either way.
      const double have = 255.0 * white / (32 * 64), want = band * 32 + 15.5;
      EXPECT_NEAR(have, want, 12) << method << " band " << band;
    }
  }
}

constexpr Rgb kBlockColors[4] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {250, 250, 250}};
// The index repeats in tiles of 16 x 16 pixels: (0, 0) gives colour 0, (8, 0) colour 1, (0, 8)
// colour 2 and (8, 8) colour 3.
Rgb blockColor(int x, int y) { return kBlockColors[(x / 8) % 2 + 2 * ((y / 8) % 2)]; }

TEST(Dither, NoneIsTheNearestColourAndAPaletteImageGivesItsColours) {
  ScratchDir dir;
  // Four colours in blocks; the palette image holds exactly those four.
  writePnm(dir.file("blocks.ppm"), 32, 32, true, blockColor);
  writePnm(
      dir.file("palette.ppm"), 2, 2, true, +[](int x, int y) { return kBlockColors[x + 2 * y]; });
  const pntg::test::ToolRun run = runPntg(dir, "dither --palette palette.ppm --method none blocks.ppm out.ppm");
  ASSERT_EQ(run.exit, 0) << run.err;
  const Picture out = readPnm(pntg::test::readFile(dir.file("out.ppm")));
  ASSERT_EQ(out.pixels.size(), size_t(32 * 32));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(out.pixels[size_t(y * 32 + x)], blockColor(x, y)) << x << ", " << y;

  // The 16 standard colours: pure red is bright red, dark red stays dark red.
  writePnm(
      dir.file("reds.ppm"), 2, 1, true, +[](int x, int) {
        return x ? Rgb{128, 0, 0} : Rgb{255, 0, 0};
      });
  ASSERT_EQ(runPntg(dir, "dither --colors 16 --method none reds.ppm reds.pnm").exit, 0);
  const Picture reds = readPnm(pntg::test::readFile(dir.file("reds.pnm")));
  ASSERT_EQ(reds.pixels.size(), 2u);
  EXPECT_EQ(reds.pixels[0], (Rgb{255, 0, 0}));
  EXPECT_EQ(reds.pixels[1], (Rgb{128, 0, 0}));
}

TEST(Dither, WritesIndexedPngThatOthersRead) {
  if (!pntg::test::commandExists("pngtopam")) GTEST_SKIP() << "netpbm is not installed";
  ScratchDir dir;
  writePnm(
      dir.file("ramp.ppm"), 253, 16, true, +[](int x, int y) {
        return Rgb{uint8_t(x), uint8_t(255 - x), uint8_t(y * 16)};
      });
  for (const char* colors : {"2", "4", "8", "16", "256"}) {
    ASSERT_EQ(runPntg(dir, std::string("dither --colors ") + colors + " ramp.ppm out.png").exit, 0) << colors;
    ASSERT_EQ(runPntg(dir, std::string("dither --colors ") + colors + " --format ppm ramp.ppm want.ppm").exit, 0);
    ASSERT_EQ(pntg::test::runCommand(dir, "pngtopam out.png > have.ppm").exit, 0) << colors;
    const Picture have = readPnm(pntg::test::readFile(dir.file("have.ppm")));
    const Picture want = readPnm(pntg::test::readFile(dir.file("want.ppm")));
    ASSERT_EQ(have.pixels.size(), size_t(253 * 16)) << colors;
    EXPECT_TRUE(have.pixels == want.pixels) << colors << " colours: the PNG and the PPM differ";
  }
}

TEST(Dither, RefusesWhatItCannotDoAndLeavesNoOutput) {
  ScratchDir dir;
  writePnm(dir.file("ramp.pgm"), 256, 4, false, ramp);
  writePnm(
      dir.file("many.ppm"), 257, 1, true, +[](int x, int) {
        return Rgb{uint8_t(x), uint8_t(x >> 8), 7};
      });
  const struct {
    const char* args;
    int exit;
    const char* message;
  } cases[] = {
      {"dither ramp.pgm", 2, "one input and one output"},
      {"dither --colors 3 ramp.pgm out.png", 2, "2, 4, 8, 16 or 256"},
      {"dither --colors 2 --palette many.ppm ramp.pgm out.png", 2, "cannot be given together"},
      {"dither --method blue ramp.pgm out.png", 2, "unknown dither method 'blue'"},
      {"dither ramp.pgm out.gif", 2, "cannot tell the format"},
      {"dither --bogus ramp.pgm out.png", 2, "unknown option"},
      {"dither --png-level fast ramp.pgm out.png", 2, "--png-level takes a number from 0 to 9"},
      {"dither --palette many.ppm ramp.pgm out.png", 1, "more than 256 colours"},
      {"dither missing.pgm out.png", 1, "missing.pgm"},
      {"dither --colors 16 ramp.pgm out.pbm", 1, "black-and-white"},
  };
  for (const auto& c : cases) {
    const pntg::test::ToolRun run = runPntg(dir, c.args);
    EXPECT_EQ(run.exit, c.exit) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "ramp.pgm" || name == "many.ppm") << c.args << " left " << name;
    }
  }
  const pntg::test::ToolRun help = runPntg(dir, "dither --help");
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("stevenson"), std::string::npos);
}

// Opaque 8-bit PNGs are dithered while they are still being decoded: a file
// that breaks off inside its pixel data must still fail whole, leaving no
// output, and the same file uncut must come out as from a netpbm input.
TEST(Dither, PngCutInsideItsPixelsFailsWhole) {
  if (!pntg::test::commandExists("pnmtopng")) GTEST_SKIP() << "netpbm is not installed";
  ScratchDir dir;
  writePnm(
      dir.file("photo.ppm"), 640, 480, true, +[](int x, int y) {
        return Rgb{uint8_t(x * 7 ^ y), uint8_t(y * 3 + x), uint8_t((x * y) >> 3)};
      });
  ASSERT_EQ(pntg::test::runCommand(dir, "pnmtopng -compression 0 photo.ppm > photo.png").exit, 0);
  Bytes png = pntg::test::readFile(dir.file("photo.png"));
  pntg::test::writeFile(dir.file("cut.png"), Bytes(png.begin(), png.begin() + long(png.size() * 6 / 10)));

  const pntg::test::ToolRun cut = runPntg(dir, "dither cut.png cut-out.pgm");
  EXPECT_EQ(cut.exit, 1);
  EXPECT_NE(cut.err.find("damaged PNG"), std::string::npos) << cut.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("cut-out.pgm")));

  ASSERT_EQ(runPntg(dir, "dither photo.png from-png.pgm").exit, 0);
  ASSERT_EQ(runPntg(dir, "dither photo.ppm from-ppm.pgm").exit, 0);
  EXPECT_EQ(pntg::test::readFile(dir.file("from-png.pgm")), pntg::test::readFile(dir.file("from-ppm.pgm")));
}

// A colourful pattern of smooth ramps and hard edges, so that every palette
// and method has something to do.
Rgb pattern(int x, int y) { return {uint8_t(x * 5 + y * 3), uint8_t((x ^ y) * 7), uint8_t((x * y) >> 4)}; }

// The outputs of dither, byte for byte, as the tool wrote them when each
// output image was held whole before it was written; rows now go from the
// dithering to the writer as they are made, and must come out the same.
// Sizes from one pixel to rows wider than the 256 KB ring holds 100 of
// (3001 x 211 wraps it twice), every output format and standard output, the
// input read whole (PPM) and while it is decoded (PNG); the widest also
// where no thread can be started (a stack limit no thread's stack fits in
// the 32-bit address space), so that reading, dithering and writing take
// turns on one. The PNG digests hold for the zlib of Debian 12 (1-bit
// rows: the writer's own coder).
TEST(Dither, OutputsAreByteForByteAsWhenHeldWhole) {
  ScratchDir dir;
  const struct {
    const char* name;
    int width, height;
  } inputs[] = {{"dot", 1, 1}, {"small", 7, 3}, {"odd", 333, 517}, {"wide", 3001, 211}};
  for (const auto& in : inputs) writePnm(dir.file(std::string(in.name) + ".ppm"), in.width, in.height, true, pattern);
  const bool png = pntg::test::commandExists("pnmtopng");
  if (png) {
    ASSERT_EQ(pntg::test::runCommand(dir, "pnmtopng wide.ppm > wide.png").exit, 0);
  }

  const struct {
    const char* args;     // with IN for each input; the output is named last, "-" for standard output
    uint64_t digests[4];  // one for each input, in order
  } cases[] = {
      {"--colors 2 IN out.png",
       {0x6755cd79e1862a68ull, 0xa75ad0e9555435abull, 0x090599f5db6df594ull, 0xc0beff2873f6c513ull}},
      {"--colors 2 --method ordered IN out.pbm",
       {0xef3605b16fb9d591ull, 0xd8d749e66a070899ull, 0xf80826333a124e6dull, 0x1f8b860ebe259b3bull}},
      {"--colors 4 --method stucki IN out.pgm",
       {0x0a552139cc06b3f4ull, 0xd5b4b73201e32d76ull, 0x2ce3bb0bb5ea2269ull, 0x81d31bb7f60d11c1ull}},
      {"--colors 8 --method clustered --png-level 9 IN out.png",
       {0xf849280751fa9908ull, 0x7c0012d592ccd6ceull, 0x4927ec2459fc18d0ull, 0x6dfe2fc9fd0cb0c7ull}},
      {"--colors 16 IN out.png",
       {0x16410e4ca3482110ull, 0xfac620d4bc81c987ull, 0xbf3da601d55e2053ull, 0x11a719de27a80465ull}},
      {"--colors 16 --method atkinson IN out.ppm",
       {0x1fe0f99535501561ull, 0x92e28f89448f18bdull, 0x271f507b7ae3bac9ull, 0x26d9e409862dd81aull}},
      {"--colors 256 --method jarvis IN out.pnm",
       {0x1fe0f99535501561ull, 0x0430f5cb7a3d8a49ull, 0x5cdb22512e0c381dull, 0x8162aaca9001b5d2ull}},
      {"--colors 256 --method none --format png IN -",
       {0x2a5c5f3024250cdcull, 0x8eef5fa189f154dbull, 0xcd58591ceebcc1f2ull, 0x289f3a22937dcadcull}},
  };
  for (const auto& c : cases) {
    std::string args = c.args;
    const size_t at = args.find("IN");
    const std::string output = args.substr(args.rfind(' ') + 1);
    for (size_t i = 0; i < std::size(inputs); ++i) {
      const bool widest = i == std::size(inputs) - 1;
      for (const char* kind : {".ppm", ".png"}) {
        if (kind == std::string(".png") && (!png || !widest)) continue;
        for (const char* limit : {"", "ulimit -s 3500000 2>/dev/null; "}) {
          if (*limit && (!widest || pntg::test::kSanitized)) continue;
          const std::string command = limit + shellQuote(PNTG_TOOL_PATH) + " dither " +
                                      std::string(args).replace(at, 2, inputs[i].name + std::string(kind));
          const pntg::test::ToolRun run = pntg::test::runCommand(dir, command);
          ASSERT_EQ(run.exit, 0) << command << ": " << run.err;
          const std::string bytes = output == "-" ? run.out : pntg::test::readFileText(dir.file(output));
          EXPECT_EQ(pntg::test::byteDigest(bytes), c.digests[i]) << command;
        }
      }
    }
  }
}

// The 576 x 720 page of a MacPaint file, as decoded by the tool.
Picture decodedPage(const ScratchDir& dir, const std::string& mac) {
  if (runPntg(dir, "decode --format pbm " + shellQuote(mac) + " page.pbm").exit != 0) return {};
  return readPnm(pntg::test::readFile(dir.file("page.pbm")));
}

// Reading the red sample is enough on a black-and-white page. An empty picture gives -1 and not 0:
// decodedPage returns one when the decode fails, and 0 would pass for the all-black page that
// --dither none expects.
double whiteShare(const Picture& p) {
  size_t white = 0;
  for (const Rgb& c : p.pixels) white += c.r == 255;
  return p.pixels.empty() ? -1 : double(white) / double(p.pixels.size());
}

TEST(EncodeDither, MethodsAndTheDefaultForEachKindOfInput) {
  ScratchDir dir;
  writePnm(
      dir.file("grey.pgm"), 576, 720, false, +[](int, int) {
        return Rgb{96, 96, 96};
      });
  const struct {
    const char* option;
    double white;  // share of white pixels on the page
  } cases[] = {
      {"", 96 / 255.0},  // floyd for grey input
      {"--dither floyd", 96 / 255.0},
      {"--dither jarvis", 96 / 255.0},
      {"--dither ordered", 96 / 255.0},
      {"--dither none", 0},  // 96 is below the threshold: all black
  };
  for (const auto& c : cases) {
    const pntg::test::ToolRun run = runPntg(dir, std::string("encode ") + c.option + " grey.pgm grey.mac");
    ASSERT_EQ(run.exit, 0) << c.option << ": " << run.err;
    EXPECT_NEAR(whiteShare(decodedPage(dir, "grey.mac")), c.white, 0.02) << c.option;
  }
  // Black-and-white input is saved as it is, without dithering.
  std::string pbm = "P4\n576 720\n";
  Bytes bits(pbm.begin(), pbm.end());
  for (int i = 0; i < 72 * 720; ++i) bits.push_back(i % 3 ? 0x0F : 0xF0);
  pntg::test::writeFile(dir.file("bits.pbm"), bits);
  ASSERT_EQ(runPntg(dir, "encode bits.pbm bits.mac").exit, 0);
  const Picture page = decodedPage(dir, "bits.mac");
  ASSERT_EQ(page.pixels.size(), size_t(576 * 720));
  for (size_t i = 0; i < page.pixels.size(); i += 7) {
    const bool black = (bits[pbm.size() + i / 8] >> (7 - i % 8)) & 1;
    ASSERT_EQ(page.pixels[i].r == 0, black) << i;
  }
  EXPECT_EQ(runPntg(dir, "encode --dither bogus grey.pgm x.mac").exit, 2);
  EXPECT_EQ(runPntg(dir, "encode --dither").exit, 2);
}

}  // namespace
