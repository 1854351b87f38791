// pntg resize, and encode --resize with the smoothing methods, run as a
// user runs them: the ways of giving a size, the kinds of image kept, the
// default smoothing against nearest neighbour, batches, and what is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/pnm_image.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using pntg::test::Picture;
using pntg::test::readFile;
using pntg::test::readPnm;
using pntg::test::Rgb;
using pntg::test::runPntg;
using pntg::test::ScratchDir;
using pntg::test::writePnm;

// Columns alternately black and white: what nearest neighbour aliases.
Rgb stripes(int x, int) { return x % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; }
// The casts wrap modulo 256. At 40 x 20 nothing wraps (39 * 6 = 234, 19 * 12 = 228), but in a
// 32-row picture green starts again from row 22, where 264 becomes 8.
Rgb colours(int x, int y) { return {uint8_t(x * 6), uint8_t(y * 12), uint8_t(200)}; }

// The caller names the output twice, inside arguments and as output, and the two must agree. A
// non-void function cannot use ASSERT, so after a failed run this still goes on to read whatever
// file is there.
Picture resized(const ScratchDir& dir, const std::string& arguments, const std::string& output) {
  const pntg::test::ToolRun run = runPntg(dir, "resize " + arguments);
  EXPECT_EQ(run.exit, 0) << arguments << ": " << run.err;
  return readPnm(readFile(dir.file(output)));
}

// --fit keeps the proportions inside its box, reducing or enlarging.
TEST(Resize, SizesAreGivenFiveWays) {
  ScratchDir dir;
  writePnm(dir.file("in.ppm"), 40, 20, true, colours);
  const struct {
    const char* size;
    int width, height;
  } cases[] = {{"--size 13x7", 13, 7},   {"--width 10", 10, 5},    {"--height 60", 120, 60},
               {"--scale 0.5", 20, 10},  {"--scale 2.5", 100, 50}, {"--width 7 --height 90", 7, 90},
               {"--scale 0.001", 1, 1},  {"--fit 10x10", 10, 5},   {"--fit 100x30", 60, 30},
               {"--fit 30x100", 30, 15}, {"--fit 1x1", 1, 1}};
  for (const auto& c : cases) {
    const Picture out = resized(dir, std::string(c.size) + " in.ppm out.ppm", "out.ppm");
    EXPECT_EQ(out.width, c.width) << c.size;
    EXPECT_EQ(out.height, c.height) << c.size;
  }
}

// One image of each kind: black and white (bw.pbm), grey (grey.pgm), colour
// (colour.ppm), 16-bit colour and grey (deep.ppm, deep.pgm), and a palette
// of eight colours (eight.png).
void writeEveryKind(const ScratchDir& dir) {
  writePnm(dir.file("grey.pgm"), 32, 32, false, stripes);
  writePnm(dir.file("colour.ppm"), 32, 32, true, colours);
  pntg::test::writeFile(dir.file("deep.ppm"), [] {
    std::string header = "P6\n4 2\n65535\n";
    std::vector<uint8_t> b(header.begin(), header.end());
    for (int i = 0; i < 4 * 2 * 3; ++i) b.insert(b.end(), {uint8_t(i * 9), uint8_t(i)});
    return b;
  }());
  pntg::test::writeFile(dir.file("deep.pgm"), [] {
    std::string header = "P5\n4 2\n65535\n";
    std::vector<uint8_t> b(header.begin(), header.end());
    for (int i = 0; i < 4 * 2; ++i) b.insert(b.end(), {uint8_t(i * 30), uint8_t(i)});
    return b;
  }());
  ASSERT_EQ(runPntg(dir, "dither --colors 2 grey.pgm bw.pbm").exit, 0);
  ASSERT_EQ(runPntg(dir, "dither --colors 8 colour.ppm eight.png").exit, 0);
}

TEST(Resize, EachKindOfImageKeepsItsKind) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(writeEveryKind(dir));
  const struct {
    const char* input;
    char kind;  // the netpbm type .pnm picks: the smallest that holds the output
    int maxval;
  } cases[] = {{"bw.pbm", '4', 1},
               {"grey.pgm", '5', 255},
               {"colour.ppm", '6', 255},
               {"deep.ppm", '6', 65535},
               {"deep.pgm", '5', 65535}};
  for (const auto& c : cases) {
    for (const char* size : {"--scale 0.5", "--scale 3"}) {
      ASSERT_EQ(runPntg(dir, std::string("resize ") + size + " " + c.input + " out.pnm").exit, 0) << c.input;
      const std::vector<uint8_t> bytes = readFile(dir.file("out.pnm"));
      ASSERT_GE(bytes.size(), 2u);
      EXPECT_EQ(char(bytes[1]), c.kind) << c.input << " " << size;
      EXPECT_EQ(readPnm(bytes).maxval, c.maxval) << c.input << " " << size;
    }
  }
  // A palette stays the palette: smoothed pixels are dithered back to the
  // image's own eight colours and to no others.
  ASSERT_EQ(runPntg(dir, "resize --scale 1.5 eight.png out.png").exit, 0);
  ASSERT_EQ(runPntg(dir, "resize --scale 1 --format ppm eight.png eight.ppm").exit, 0);
  ASSERT_EQ(runPntg(dir, "resize --scale 1 --format ppm out.png out.ppm").exit, 0);
  const Picture before = readPnm(readFile(dir.file("eight.ppm"))), after = readPnm(readFile(dir.file("out.ppm")));
  EXPECT_EQ(after.width, 48);
  for (const Rgb& p : after.pixels)
    ASSERT_NE(std::find(before.pixels.begin(), before.pixels.end(), p), before.pixels.end())
        << "a colour not in the palette";
}

// The outputs of resize, byte for byte, as the tool wrote them when the
// resized bitmap was copied into an image before it was written; rows now
// go from the bitmap to the writer one at a time, and must come out the
// same. 16-bit grey is read twice over (first to find it grey). The PNG
// digests hold for the zlib of Debian 12 (1-bit rows: the writer's own
// coder).
TEST(Resize, OutputsAreByteForByteAsWhenHeldWhole) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(writeEveryKind(dir));
  const struct {
    const char* input;
    uint64_t png, pnm;  // digests of the output in each format
  } cases[] = {
      {"bw.pbm", 0x01f5db5f3b0256b7ull, 0x5b93f0cfcc2d69ebull},
      {"grey.pgm", 0x3c3de56fbf4c00f8ull, 0x4eefbd748707a6f3ull},
      {"colour.ppm", 0xbe63611ead0a5b9full, 0x7b3a25b839ba058bull},
      {"deep.ppm", 0x8f703f2f50077bdbull, 0xaeed3515e31940f6ull},
      {"deep.pgm", 0x6e9f0bc82fa40e07ull, 0x59e0a442a4c873b8ull},
      {"eight.png", 0x926cc5ed3fe94d22ull, 0x8e44fd4afd1401fbull},
  };
  for (const auto& c : cases) {
    for (const char* format : {"png", "pnm"}) {
      const std::string command = std::string("resize --size 37x23 ") + c.input + " out." + format;
      ASSERT_EQ(runPntg(dir, command).exit, 0) << command;
      EXPECT_EQ(pntg::test::byteDigest(pntg::test::readFileText(dir.file(std::string("out.") + format))),
                format == std::string("png") ? c.png : c.pnm)
          << command;
    }
  }
}

TEST(Resize, PhotosAreSmoothedByDefaultAndAliasedByNearestNeighbour) {
  ScratchDir dir;
  writePnm(dir.file("stripes.pgm"), 64, 8, false, stripes);
  // Halved, every pair of columns averages to 127; nearest neighbour keeps
  // only the black ones.
  const Picture smooth = resized(dir, "--scale 0.5 stripes.pgm out.pgm", "out.pgm");
  // Without this check an empty picture would pass the loop below, which would then have nothing
  // to compare.
  ASSERT_EQ(smooth.pixels.size(), size_t(32 * 4));
  // The mean of 0 and 255 is 127.5, and the expected value is that rounded down.
  for (const Rgb& p : smooth.pixels) EXPECT_EQ(p.r, 127);
  const Picture nearest = resized(dir, "--scale 0.5 --method nearest stripes.pgm out.pgm", "out.pgm");
  ASSERT_EQ(nearest.pixels.size(), size_t(32 * 4));
  for (const Rgb& p : nearest.pixels) EXPECT_EQ(p.r, 0);
}

TEST(Resize, EncodeSmoothsAPhotoBeforeDitheringIt) {
  // Twice the page: 1-pixel stripes that nearest neighbour turns into a
  // black page, while the default averages them to a grey, dithered to
  // about half black.
  ScratchDir dir;
  // Exactly twice 576 x 720 in both directions, so each page pixel covers one black and one white
  // column.
  writePnm(dir.file("stripes.pgm"), 1152, 1440, false, stripes);
  // Encodes and decodes again, then returns the fraction of black pixels. An empty page gives
  // -1.0, which fails every check below and avoids dividing zero by zero.
  auto blackShare = [&](const std::string& options) {
    EXPECT_EQ(runPntg(dir, "encode " + options + " stripes.pgm page.mac").exit, 0) << options;
    EXPECT_EQ(runPntg(dir, "decode page.mac page.pbm").exit, 0);
    const Picture page = readPnm(readFile(dir.file("page.pbm")));
    size_t black = 0;
    for (const Rgb& p : page.pixels) black += p.r == 0;
    return page.pixels.empty() ? -1.0 : double(black) / double(page.pixels.size());
  };
  EXPECT_GT(blackShare("--resize nearest"), 0.99);
  // The empty options stand for the default method. Dithering does not give an exact half, so a
  // share from 0.45 to 0.55 is accepted.
  EXPECT_NEAR(blackShare(""), 0.5, 0.05);
  EXPECT_NEAR(blackShare("--resize resample"), 0.5, 0.05);
  EXPECT_NEAR(blackShare("--resize spline"), 0.5, 0.05);
}

TEST(Resize, BatchesGoIntoAFolder) {
  ScratchDir dir;
  writePnm(dir.file("a.ppm"), 30, 30, true, colours);
  writePnm(dir.file("b.pgm"), 30, 30, false, stripes);
  // The folder out does not exist yet, so the run has to create it. Two inputs with two jobs let
  // both files be worked on at once.
  const pntg::test::ToolRun run = runPntg(dir, "resize --size 10x10 -j 2 -o out a.ppm b.pgm");
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/a.png")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/b.png")));
  // The second run writes into the folder the first one made. With --format pgm the same stem
  // gives b.pgm, next to the earlier b.png.
  ASSERT_EQ(runPntg(dir, "resize --size 10x10 --format pgm -o out b.pgm").exit, 0);
  EXPECT_EQ(readPnm(readFile(dir.file("out/b.pgm"))).width, 10);
}

TEST(Resize, BadSizesAreRefusedClearly) {
  ScratchDir dir;
  writePnm(dir.file("in.ppm"), 40, 20, true, colours);
  const struct {
    const char* arguments;
    int exit;
    const char* message;
  } cases[] = {
      {"--size 0x5 in.ppm out.ppm", 2, "--size takes"},
      {"--size 5 in.ppm out.ppm", 2, "--size takes"},
      {"--fit 5 in.ppm out.ppm", 2, "--fit takes WIDTHxHEIGHT"},
      {"--fit 5x5 --size 5x5 in.ppm out.ppm", 2, "give --fit or --size, not both"},
      {"--width -3 in.ppm out.ppm", 2, "--width takes"},
      {"--scale -1 in.ppm out.ppm", 2, "--scale takes"},
      {"--scale nan in.ppm out.ppm", 2, "--scale takes"},
      {"--scale 0 in.ppm out.ppm", 2, "--scale takes"},
      {"--scale 2 --width 5 in.ppm out.ppm", 2, "not both"},
      {"in.ppm out.ppm", 2, "give the new size"},
      {"--size 5x5 --method blur in.ppm out.ppm", 2, "unknown resize method"},
      {"--scale 1e300 in.ppm out.ppm", 1, "beyond 2147483647"},
      {"--size 100000x100000 in.ppm out.ppm", 1, "not enough memory"},
      {"--size 40000x40000 in.ppm out.ppm", 1, "not enough memory"},
      {"--size 5x5 missing.ppm out.ppm", 1, "missing.ppm"},
  };
  for (const auto& c : cases) {
    const pntg::test::ToolRun run = runPntg(dir, std::string("resize ") + c.arguments);
    EXPECT_EQ(run.exit, c.exit) << c.arguments << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.ppm"))) << c.arguments;
  }
}

}  // namespace
