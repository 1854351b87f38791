// The tool's image readers against the peers' decoders: each fixture is made
// at test time by a peer's encoder (cjpeg, ppmtogif, pnmtotiff, cwebp,
// ppmtobmp, ImageMagick) and decoded both by the tool's reader and by the
// peer's decoder (djpeg, giftopnm, tifftopnm, dwebp, bmptopnm); the pixels
// must be the same. Then the damaged cases: truncated files, and headers
// that claim sizes no file of theirs can hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/image_read.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using pntg::test::commandExists;
using pntg::tool::Image;
using pntg::tool::PixelLayout;

// Runs a shell command line in the folder; true when it succeeds.
bool run(const pntg::test::ScratchDir& dir, const std::string& line) {
  return pntg::test::runCommand(dir, line).exit == 0;
}

// A 97 x 61 photograph-like picture: smooth gradients with a little texture.
std::vector<uint8_t> photoPpm() {
  const int w = 97, h = 61;
  std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bytes.push_back(uint8_t(x * 255 / (w - 1)));
      bytes.push_back(uint8_t(y * 255 / (h - 1)));
      bytes.push_back(uint8_t((x * y + 7 * x) % 256));
    }
  return bytes;
}

// The same size with a few colours (6 x 6 levels of red and green), for
// the palette formats.
std::vector<uint8_t> fewColoursPpm(int levels) {
  const int w = 97, h = 61;
  std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bytes.push_back(uint8_t((x * levels / w) * 255 / (levels - 1)));
      bytes.push_back(uint8_t((y * levels / h) * 255 / (levels - 1)));
      bytes.push_back(uint8_t(levels > 2 ? 128 : (x * levels / w) * 255));
    }
  return bytes;
}

Image read(const std::string& path) {
  Image image;
  std::string error;
  EXPECT_TRUE(pntg::tool::readImage(path, &image, &error)) << path << ": " << error;
  return image;
}

// The first pixel where the two images differ, or "" when they do not.
std::string difference(const Image& have, const Image& want) {
  if (have.width != want.width || have.height != want.height)
    return "size " + std::to_string(have.width) + " x " + std::to_string(have.height) + ", want " +
           std::to_string(want.width) + " x " + std::to_string(want.height);
  for (int32_t y = 0; y < have.height; ++y)
    for (int32_t x = 0; x < have.width; ++x) {
      const auto a = pntg::tool::colorAt(have, have.pixels.data() + size_t(y) * have.stride, x);
      const auto b = pntg::tool::colorAt(want, want.pixels.data() + size_t(y) * want.stride, x);
      if (a.red != b.red || a.green != b.green || a.blue != b.blue) {
        char text[160];
        std::snprintf(text, sizeof text, "pixel (%d, %d): have %02x%02x%02x want %02x%02x%02x", x, y, a.red, a.green,
                      a.blue, b.red, b.green, b.blue);
        return text;
      }
    }
  return "";
}

struct PeerCase {
  const char* name;
  const char* tools;   // what the case needs, space-separated
  const char* source;  // photo.ppm, few.ppm (36 colours), grey.pgm, two.pbm
  const char* encode;  // shell line: source -> the file read ("in")
  const char* decode;  // shell line: in -> ref (a netpbm image)
  PixelLayout layout;  // what the reader keeps
};

const PeerCase kPeerCases[] = {
    {"jpeg colour", "cjpeg djpeg", "photo.ppm", "cjpeg -quality 90 photo.ppm >in", "djpeg in >ref", PixelLayout::Rgb24},
    {"jpeg grey", "cjpeg djpeg", "grey.pgm", "cjpeg -grayscale grey.pgm >in", "djpeg in >ref", PixelLayout::Gray8},
    {"jpeg progressive", "cjpeg djpeg", "photo.ppm", "cjpeg -progressive photo.ppm >in", "djpeg in >ref",
     PixelLayout::Rgb24},
    {"jpeg 4:4:4 optimised", "cjpeg djpeg", "photo.ppm", "cjpeg -sample 1x1 -optimize photo.ppm >in", "djpeg in >ref",
     PixelLayout::Rgb24},
    {"gif", "ppmtogif giftopnm", "few.ppm", "ppmtogif few.ppm >in", "giftopnm in >ref", PixelLayout::Indexed8},
    {"gif interlaced", "ppmtogif giftopnm", "few.ppm", "ppmtogif -interlace few.ppm >in", "giftopnm in >ref",
     PixelLayout::Indexed8},
    {"tiff rgb", "pnmtotiff tifftopnm", "photo.ppm", "pnmtotiff photo.ppm >in", "tifftopnm in >ref",
     PixelLayout::Rgb24},
    {"tiff lzw", "pnmtotiff tifftopnm", "photo.ppm", "pnmtotiff -lzw photo.ppm >in", "tifftopnm in >ref",
     PixelLayout::Rgb24},
    // Tiles smaller than a strip of the page, which libtiff's RGBA reader
    // refuses when it reads without a mapping of the file.
    {"tiff tiles 16 x 16", "pnmtotiff tiffcp tifftopnm", "photo.ppm",
     "pnmtotiff photo.ppm >strips && tiffcp -t -w 16 -l 16 strips in", "tifftopnm in >ref", PixelLayout::Rgb24},
    {"tiff tiles 112 x 48 deflate", "pnmtotiff tiffcp tifftopnm", "photo.ppm",
     "pnmtotiff photo.ppm >strips && tiffcp -c zip -t -w 112 -l 48 strips in", "tifftopnm in >ref", PixelLayout::Rgb24},
    {"tiff grey", "pnmtotiff tifftopnm", "grey.pgm", "pnmtotiff grey.pgm >in", "tifftopnm in >ref", PixelLayout::Gray8},
    {"tiff palette", "pnmtotiff tifftopnm", "few.ppm", "pnmtotiff few.ppm >in", "tifftopnm in >ref",
     PixelLayout::Rgb24},
    // Strips of 7 rows, turned as the orientation tag says: read a strip
    // at a time through the RGBA reader, and row by row.
    {"tiff palette in strips turned half", "pnmtotiff tiffset tifftopnm", "few.ppm",
     "pnmtotiff -rowsperstrip 7 few.ppm >in && tiffset -s 274 3 in", "tifftopnm in >ref", PixelLayout::Rgb24},
    {"tiff rgb in strips upside down", "pnmtotiff tiffset tifftopnm", "photo.ppm",
     "pnmtotiff -rowsperstrip 7 photo.ppm >in && tiffset -s 274 4 in", "tifftopnm in >ref", PixelLayout::Rgb24},
    {"tiff fax g3", "pnmtotiff tifftopnm", "two.pbm", "pnmtotiff -g3 two.pbm >in", "tifftopnm in >ref",
     PixelLayout::Bilevel},
    {"tiff fax g4", "pnmtotiff tifftopnm", "two.pbm", "pnmtotiff -g4 two.pbm >in", "tifftopnm in >ref",
     PixelLayout::Bilevel},
    {"tiff bilevel min-is-black", "pnmtotiff tifftopnm", "two.pbm", "pnmtotiff -minisblack two.pbm >in",
     "tifftopnm in >ref", PixelLayout::Bilevel},
    {"webp lossy", "cwebp dwebp", "photo.ppm", "cwebp -quiet -q 80 photo.ppm -o in", "dwebp -quiet in -ppm -o ref",
     PixelLayout::Rgb24},
    {"webp lossless", "cwebp dwebp", "photo.ppm", "cwebp -quiet -lossless photo.ppm -o in",
     "dwebp -quiet in -ppm -o ref", PixelLayout::Rgb24},
    // Opaque on the left, transparent on the right: the photograph there,
    // white here.
    {"webp lossless with alpha", "cwebp python3", "photo.ppm",
     "python3 -c \"import sys;p=open('photo.ppm','rb').read()[len('P6 97 61 255 '):];sys.stdout.buffer.write("
     "b'P7\\nWIDTH 97\\nHEIGHT 61\\nDEPTH 4\\nMAXVAL 255\\nTUPLTYPE RGB_ALPHA\\nENDHDR\\n'+b''.join("
     "p[3*i:3*i+3]+(b'\\xff' if i%97<48 else b'\\x00') for i in range(97*61)))\" >a.pam && "
     "cwebp -quiet -lossless -exact a.pam -o in",
     "python3 -c \"import sys;p=open('photo.ppm','rb').read()[len('P6 97 61 255 '):];sys.stdout.buffer.write("
     "b'P6 97 61 255\\n'+b''.join(p[3*i:3*i+3] if i%97<48 else b'\\xff'*3 for i in range(97*61)))\" >ref",
     PixelLayout::Rgb24},
    {"tiff grey min-is-white in one deflate strip", "pnmtotiff tifftopnm", "grey.pgm",
     "pnmtotiff -flate -miniswhite -rowsperstrip 100 grey.pgm >in", "tifftopnm in >ref", PixelLayout::Gray8},
    {"bmp 24", "ppmtobmp bmptopnm", "photo.ppm", "ppmtobmp -bpp 24 photo.ppm >in", "bmptopnm in >ref",
     PixelLayout::Rgb24},
    {"bmp 8", "ppmtobmp bmptopnm", "few.ppm", "ppmtobmp -bpp 8 few.ppm >in", "bmptopnm in >ref", PixelLayout::Indexed8},
    {"bmp 4", "ppmtobmp bmptopnm", "four.ppm", "ppmtobmp -bpp 4 four.ppm >in", "bmptopnm in >ref",
     PixelLayout::Indexed8},
    {"bmp 1", "ppmtobmp bmptopnm", "two.pbm", "ppmtobmp two.pbm >in", "bmptopnm in >ref", PixelLayout::Bilevel},
    // The same picture with white as entry 0: its bits inverted.
    {"bmp 1 white first", "ppmtobmp bmptopnm python3", "two.pbm",
     "ppmtobmp two.pbm >b.bmp && python3 -c \"d=bytearray(open('b.bmp','rb').read());o=int.from_bytes(d[10:14],"
     "'little');d[o-8:o]=d[o-4:o]+d[o-8:o-4];d[o:]=bytes(255-b for b in d[o:]);open('in','wb').write(d)\"",
     "bmptopnm in >ref", PixelLayout::Bilevel},
    {"bmp os/2", "ppmtobmp bmptopnm", "few.ppm", "ppmtobmp -os2 few.ppm >in", "bmptopnm in >ref",
     PixelLayout::Indexed8},
    // bmptopnm reads no run-length BMP: ImageMagick decodes its own.
    {"bmp rle8", "convert", "few.ppm", "convert few.ppm -type Palette -compress RLE BMP3:in", "convert in ppm:ref",
     PixelLayout::Indexed8},
    {"bmp 32 with alpha", "convert", "photo.ppm", "convert photo.ppm -alpha set -define bmp:format=bmp4 BMP:in",
     "cp photo.ppm ref", PixelLayout::Rgb24},
    {"pam", "pamtopam", "photo.ppm", "pamtopam <photo.ppm >in", "cp photo.ppm ref", PixelLayout::Rgb24},
    {"pam grey", "pamtopam", "grey.pgm", "pamtopam <grey.pgm >in", "cp grey.pgm ref", PixelLayout::Gray8},
};

class Readers : public testing::Test {
 protected:
  void SetUp() override {
    pntg::test::writeFile(dir.file("photo.ppm"), photoPpm());
    pntg::test::writeFile(dir.file("few.ppm"), fewColoursPpm(6));
    pntg::test::writeFile(dir.file("four.ppm"), fewColoursPpm(2));
    if (commandExists("ppmtopgm")) run(dir, "ppmtopgm photo.ppm >grey.pgm && pgmtopbm -threshold grey.pgm >two.pbm");
  }
  pntg::test::ScratchDir dir;
};

TEST_F(Readers, DecodeLikeTheirPeerDecoders) {
  for (const PeerCase& c : kPeerCases) {
    SCOPED_TRACE(c.name);
    bool present = fs::exists(dir.file(c.source));
    for (std::string tools = c.tools; !tools.empty();) {
      const size_t space = tools.find(' ');
      present = present && commandExists(tools.substr(0, space));
      tools = space == std::string::npos ? "" : tools.substr(space + 1);
    }
    if (!present) continue;  // the peer is not installed: nothing to measure against
    fs::remove(dir.file("in"));
    fs::remove(dir.file("ref"));
    ASSERT_TRUE(run(dir, c.encode)) << c.encode;
    ASSERT_TRUE(run(dir, c.decode)) << c.decode;
    const Image have = read(dir.file("in")), want = read(dir.file("ref"));
    EXPECT_EQ(int(have.layout), int(c.layout));
    EXPECT_EQ(difference(have, want), "");
    // And the tool encodes it, told by content alone.
    const pntg::test::ToolRun encoded = pntg::test::runPntg(dir, "encode in in.mac");
    EXPECT_EQ(encoded.exit, 0) << encoded.err;
  }
}

// GIF transparency and PAM alpha come out as white paper.
TEST_F(Readers, TransparencyIsWhite) {
  if (commandExists("ppmtogif")) {
    ASSERT_TRUE(run(dir, "ppmtogif -transparent=rgb:00/00/80 few.ppm >t.gif"));
    const Image gif = read(dir.file("t.gif"));
    const auto corner = pntg::tool::colorAt(gif, gif.pixels.data(), 0);  // the colour 00/00/80 there
    EXPECT_EQ(corner.red + corner.green + corner.blue, 3 * 255);
  }
  // 2 x 1 grey and alpha: opaque black, then black at alpha 0.
  const std::string pam = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
  std::vector<uint8_t> bytes(pam.begin(), pam.end());
  bytes.insert(bytes.end(), {0, 255, 0, 0});
  pntg::test::writeFile(dir.file("a.pam"), bytes);
  const Image image = read(dir.file("a.pam"));
  ASSERT_EQ(image.pixels.size(), 2u);
  EXPECT_EQ(image.pixels[0], 0);
  EXPECT_EQ(image.pixels[1], 255);
}

// EXIF orientation 6 (turned right): the stored rows become columns.
TEST_F(Readers, JpegExifOrientationIsApplied) {
  if (!commandExists("cjpeg") || !commandExists("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
  ASSERT_TRUE(run(dir, "cjpeg -quality 95 photo.ppm >plain.jpg && djpeg plain.jpg >plain.ppm"));
  std::vector<uint8_t> jpeg = pntg::test::readFile(dir.file("plain.jpg"));
  // APP1: "Exif\0\0", a big-endian TIFF header and one entry, 0x0112 SHORT 1 = 6.
  const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0,    34,   'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                     0,    1,    0x01, 0x12, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,  0, 0, 0, 0};
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  pntg::test::writeFile(dir.file("turned.jpg"), jpeg);
  const Image turned = read(dir.file("turned.jpg")), plain = read(dir.file("plain.ppm"));
  ASSERT_EQ(turned.width, plain.height);
  ASSERT_EQ(turned.height, plain.width);
  // Shown pixel (x, y) of a right turn is stored pixel (y, height - 1 - x).
  for (int32_t y = 0; y < turned.height; y += 7)
    for (int32_t x = 0; x < turned.width; x += 5) {
      const auto a = pntg::tool::colorAt(turned, turned.pixels.data() + size_t(y) * turned.stride, x);
      const auto b = pntg::tool::colorAt(plain, plain.pixels.data() + size_t(plain.height - 1 - x) * plain.stride, y);
      ASSERT_EQ(a.red, b.red) << x << "," << y;
      ASSERT_EQ(a.blue, b.blue) << x << "," << y;
    }
}

// Every format cut short fails with a message, never with a part image.
TEST_F(Readers, TruncatedFilesFail) {
  struct Cut {
    const char* tool;
    const char* encode;  // -> "whole"
  };
  const Cut cuts[] = {
      {"cjpeg", "cjpeg photo.ppm >whole"},
      {"ppmtogif", "ppmtogif few.ppm >whole"},
      {"pnmtotiff", "pnmtotiff photo.ppm >whole"},
      {"pnmtotiff", "pnmtotiff -g4 two.pbm >whole"},
      {"cwebp", "cwebp -quiet photo.ppm -o whole"},
      {"ppmtobmp", "ppmtobmp photo.ppm >whole"},
      {"convert", "convert few.ppm -type Palette -compress RLE BMP3:whole"},
      {"pamtopam", "pamtopam <photo.ppm >whole"},
  };
  for (const Cut& c : cuts) {
    if (!commandExists(c.tool) || !fs::exists(dir.file("two.pbm"))) continue;
    SCOPED_TRACE(c.encode);
    ASSERT_TRUE(run(dir, c.encode));
    const std::vector<uint8_t> whole = pntg::test::readFile(dir.file("whole"));
    pntg::test::writeFile(dir.file("cut"),
                          std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() * 6 / 10)));
    Image image;
    std::string error;
    EXPECT_FALSE(pntg::tool::readImage(dir.file("cut"), &image, &error));
    EXPECT_NE(error, "");
    // The tool says so and leaves no output behind.
    const pntg::test::ToolRun encoded = pntg::test::runPntg(dir, "encode cut cut.mac");
    EXPECT_EQ(encoded.exit, 1);
    EXPECT_NE(encoded.err.find("pntg: cut: "), std::string::npos) << encoded.err;
    EXPECT_FALSE(fs::exists(dir.file("cut.mac")));
  }
}

std::vector<uint8_t> littleEndian(std::initializer_list<std::pair<uint32_t, int>> fields) {
  std::vector<uint8_t> bytes;
  for (auto [value, width] : fields)
    for (int i = 0; i < width; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
  return bytes;
}

// A BMP header of a 24-bit image of the given size, and no pixels.
std::vector<uint8_t> bmpHeader(uint32_t width, uint32_t height) {
  return littleEndian({{'B' | 'M' << 8, 2},
                       {54, 4},
                       {0, 4},
                       {54, 4},
                       {40, 4},
                       {width, 4},
                       {height, 4},
                       {1, 2},
                       {24, 2},
                       {0, 4},
                       {0, 4},
                       {0, 4},
                       {0, 4},
                       {0, 4},
                       {0, 4}});
}

std::vector<uint8_t> textBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Headers that claim more than a file could hold are refused by their
// numbers, before anything of that size is allocated.
// A valid file of a kind a reader does not take is called unsupported,
// not damaged: a TIFF of one 64-bit floating-point grey sample.
TEST_F(Readers, UnsupportedIsNotDamaged) {
  std::vector<uint8_t> tiff = littleEndian({{0x4949, 2}, {42, 2}, {8, 4}, {10, 2}});
  const uint32_t kEntries[][4] = {{256, 3, 1, 1},   {257, 3, 1, 1}, {258, 3, 1, 64}, {259, 3, 1, 1}, {262, 3, 1, 1},
                                  {273, 4, 1, 134}, {277, 3, 1, 1}, {278, 3, 1, 1},  {279, 4, 1, 8}, {339, 3, 1, 3}};
  for (const auto& e : kEntries) {
    const std::vector<uint8_t> entry = littleEndian({{e[0], 2}, {e[1], 2}, {e[2], 4}, {e[3], 4}});
    tiff.insert(tiff.end(), entry.begin(), entry.end());
  }
  tiff.resize(134 + 8, 0);  // no next page, then the sample
  pntg::test::writeFile(dir.file("float.tif"), tiff);
  Image image;
  std::string error;
  EXPECT_FALSE(pntg::tool::readImage(dir.file("float.tif"), &image, &error));
  EXPECT_EQ(error.find("unsupported TIFF: "), 0u) << error;
  EXPECT_NE(error.find("64-bit samples"), std::string::npos) << error;
}

TEST_F(Readers, HugeHeadersAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const std::string pam = "DEPTH 3\nMAXVAL 255\nENDHDR\n";
  std::vector<uint8_t> gif = textBytes("GIF89a");
  const auto screen = littleEndian({{65535, 2},
                                    {65535, 2},
                                    {0, 1},
                                    {0, 1},
                                    {0, 1},
                                    {',', 1},
                                    {0, 2},
                                    {0, 2},
                                    {65535, 2},
                                    {65535, 2},
                                    {0, 1},
                                    {8, 1}});
  gif.insert(gif.end(), screen.begin(), screen.end());
  const Case cases[] = {
      {"bmp 100000 x 100000", bmpHeader(100000, 100000), "too large (100000 x 100000)"},
      {"bmp 2^31-1 x 1", bmpHeader(0x7FFFFFFF, 1), "too large (2147483647 x 1)"},
      {"bmp 0 x 5", bmpHeader(0, 5), "no pixels"},
      {"pam 100000 x 100000", textBytes("P7\nWIDTH 100000\nHEIGHT 100000\n" + pam), "too large"},
      {"pam 2^31-1 x 1", textBytes("P7\nWIDTH 2147483647\nHEIGHT 1\n" + pam), "too large"},
      {"pam 0 x 5", textBytes("P7\nWIDTH 0\nHEIGHT 5\n" + pam), "no pixels"},
      {"gif 65535 x 65535", gif, "too large (65535 x 65535)"},
  };
  for (const Case& c : cases) {
    pntg::test::writeFile(dir.file("huge"), c.bytes);
    Image image;
    std::string error;
    EXPECT_FALSE(pntg::tool::readImage(dir.file("huge"), &image, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
  // JPEG and WebP files made by their encoders, their sizes changed.
  if (commandExists("cjpeg")) {
    ASSERT_TRUE(run(dir, "cjpeg photo.ppm >small.jpg"));
    std::vector<uint8_t> jpeg = pntg::test::readFile(dir.file("small.jpg"));
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
      if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
        for (size_t k = 5; k < 9; k += 2) {  // 65500 x 65500, the most libjpeg takes
          jpeg[i + k] = 0xFF;
          jpeg[i + k + 1] = 0xDC;
        }
        break;
      }
    pntg::test::writeFile(dir.file("huge.jpg"), jpeg);
    Image image;
    std::string error;
    EXPECT_FALSE(pntg::tool::readImage(dir.file("huge.jpg"), &image, &error));
    EXPECT_NE(error.find("too large (65500 x 65500)"), std::string::npos) << error;
  }
  if (commandExists("cwebp")) {
    ASSERT_TRUE(run(dir, "cwebp -quiet -lossless photo.ppm -o small.webp"));
    std::vector<uint8_t> webp = pntg::test::readFile(dir.file("small.webp"));
    // VP8L at 20: the signature 0x2F, then 14 bits of width - 1 and 14 of height - 1.
    ASSERT_EQ(webp[20], 0x2F);
    webp[21] = 0xFF;
    webp[22] = 0xFF;
    webp[23] = 0xFF;
    webp[24] |= 0x0F;
    pntg::test::writeFile(dir.file("huge.webp"), webp);
    Image image;
    std::string error;
    EXPECT_FALSE(pntg::tool::readImage(dir.file("huge.webp"), &image, &error));
    EXPECT_NE(error.find("too large (16384 x 16384)"), std::string::npos) << error;
  }
}

}  // namespace
