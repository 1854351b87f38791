// JPEGs brought down to at most half their size are decoded at 1/2, 1/4 or
// 1/8 by libjpeg before they are resized: what resize, encode and show make
// of them against what they make of the same image decoded whole (the
// JPEG's pixels as a PPM, which is read at its full size). An 8 x 8 block
// decoded to one pixel is its average, so the two paths differ by the
// rounding of those averages and by how the last resize's boxes fall on
// the blocks: at most the tolerances below, on a photograph with fine grain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/pnm_image.h"
#include "support/tool_run.h"

namespace {

using pntg::test::commandExists;
using pntg::test::Picture;
using pntg::test::readFile;
using pntg::test::readPnm;
using pntg::test::Rgb;
using pntg::test::runCommand;
using pntg::test::runPntg;
using pntg::test::ScratchDir;

// The tolerance of a reduced decode against the whole one, in levels of
// 255: the mean difference of a sample, and the largest.
constexpr double kMeanTolerance = 3;
constexpr int kLargestTolerance = 24;

// A 1200 x 800 photograph: smooth colour gradients under a grain of a few
// levels.
Rgb photo(int x, int y) {
  const int grain = int((unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 28) - 8;
  auto level = [grain](double v) { return uint8_t(std::clamp(int(v) + grain, 0, 255)); };
  return {level(128 + 100 * std::sin(x / 90.0) * std::cos(y / 130.0)), level(40 + y * 0.2),
          level(200 - x * 0.12 + 30 * std::sin((x + y) / 50.0))};
}

class ReducedJpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!commandExists("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    pntg::test::writePnm(dir.file("photo.ppm"), 1200, 800, true, photo);
    ASSERT_EQ(runCommand(dir, "cjpeg -quality 90 photo.ppm >in.jpg && cjpeg -grayscale photo.ppm >grey.jpg").exit, 0);
    // The whole decodes, by a resize to the same size.
    for (const char* name : {"in", "grey"}) pntg("resize --scale 1 " + std::string(name) + ".jpg " + name + ".pnm");
  }
  void pntg(const std::string& arguments) {
    const pntg::test::ToolRun run = runPntg(dir, arguments);
    ASSERT_EQ(run.exit, 0) << arguments << ": " << run.err;
  }
  Picture picture(const std::string& name) { return readPnm(readFile(dir.file(name))); }
  ScratchDir dir;
};

struct Difference {
  double mean = 0;
  int largest = 0;
};

Difference difference(const Picture& a, const Picture& b) {
  Difference d;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    for (auto [s, t] : {std::pair{a.pixels[i].r, b.pixels[i].r},
                        {a.pixels[i].g, b.pixels[i].g},
                        std::pair{a.pixels[i].b, b.pixels[i].b}}) {
      d.mean += std::abs(s - t);
      d.largest = std::max(d.largest, std::abs(s - t));
    }
  }
  d.mean /= 3.0 * double(a.pixels.size());
  return d;
}

TEST_F(ReducedJpeg, ResizesStayWithinTheToleranceOfTheWholeDecode) {
  const struct {
    const char* input;  // in (colour) or grey
    const char* size;
    int width, height;
    bool reduced;  // false: more than half, decoded whole
  } cases[] = {
      {"in", "--width 600", 600, 400, true},     // 1/2 exactly
      {"in", "--width 300", 300, 200, true},     // 1/4 exactly
      {"in", "--width 150", 150, 100, true},     // 1/8 exactly
      {"in", "--width 144", 144, 96, true},      // 1/8, then resampled
      {"in", "--scale 0.37", 444, 296, true},    // 1/2, then resampled
      {"in", "--size 500x140", 500, 140, true},  // out of proportion: 1/2 holds the width
      {"grey", "--width 200", 200, 133, true},   {"in", "--width 601", 601, 401, false},  // just over half
      {"in", "--size 500x401", 500, 401, false},
  };
  for (const auto& c : cases) {
    const std::string input = c.input;
    pntg("resize " + std::string(c.size) + " " + input + ".jpg reduced.pnm");
    pntg("resize " + std::string(c.size) + " " + input + ".pnm whole.pnm");
    const Picture reduced = picture("reduced.pnm"), whole = picture("whole.pnm");
    ASSERT_EQ(reduced.width, c.width) << c.size;
    ASSERT_EQ(reduced.height, c.height) << c.size;
    ASSERT_EQ(whole.width, c.width) << c.size;
    ASSERT_EQ(whole.height, c.height) << c.size;
    const Difference d = difference(reduced, whole);
    if (!c.reduced) {
      EXPECT_EQ(d.largest, 0) << c.size;
      continue;
    }
    EXPECT_LE(d.mean, kMeanTolerance) << input << " " << c.size;
    EXPECT_LE(d.largest, kLargestTolerance) << input << " " << c.size;
  }
}

// A photograph taken on its side: the target is the upright picture's, so
// the scale is chosen for the turned sides.
TEST_F(ReducedJpeg, TurnedPhotographsAreReducedUpright) {
  std::vector<uint8_t> jpeg = readFile(dir.file("in.jpg"));
  // APP1: "Exif\0\0", a big-endian TIFF header and one entry, 0x0112 SHORT 1 = 6.
  const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0,    34,   'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                     0,    1,    0x01, 0x12, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,  0, 0, 0, 0};
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  pntg::test::writeFile(dir.file("turned.jpg"), jpeg);
  pntg("resize --scale 1 turned.jpg turned.pnm");
  for (const char* size : {"--width 100", "--height 150", "--size 390x500"}) {
    pntg("resize " + std::string(size) + " turned.jpg reduced.pnm");
    pntg("resize " + std::string(size) + " turned.pnm whole.pnm");
    const Picture reduced = picture("reduced.pnm"), whole = picture("whole.pnm");
    ASSERT_EQ(reduced.width, whole.width) << size;
    ASSERT_EQ(reduced.height, whole.height) << size;
    const Difference d = difference(reduced, whole);
    EXPECT_LE(d.mean, kMeanTolerance) << size;
    EXPECT_LE(d.largest, kLargestTolerance) << size;
  }
}

// Black in each band of 40 rows of a page, as a share of the band.
std::vector<double> blackByBand(const Picture& page) {
  std::vector<double> shares;
  for (int top = 0; top < page.height; top += 40) {
    int black = 0;
    for (int y = top; y < top + 40; ++y)
      for (int x = 0; x < page.width; ++x) black += page.at(x, y).r == 0;
    shares.push_back(double(black) / (40.0 * page.width));
  }
  return shares;
}

// The page and the terminal picture are dithered from the reduced image:
// their dots differ, but not where the picture stands nor how dark it is.
TEST_F(ReducedJpeg, PagesAndTerminalPicturesMatchTheWholeDecode) {
  pntg("encode in.jpg reduced.mac");
  pntg("encode in.pnm whole.mac");
  pntg("decode reduced.mac reduced.pbm");
  pntg("decode whole.mac whole.pbm");
  const std::vector<double> reduced = blackByBand(picture("reduced.pbm")), whole = blackByBand(picture("whole.pbm"));
  ASSERT_EQ(reduced.size(), whole.size());
  for (size_t band = 0; band < reduced.size(); ++band) {
    // The photograph fills rows 168 to 551; the bands outside it stay white.
    if (whole[band] == 0) {
      EXPECT_EQ(reduced[band], 0) << "band " << band;
    }
    EXPECT_NEAR(reduced[band], whole[band], 0.02) << "band " << band;
  }

  const pntg::test::ToolRun shownReduced = runPntg(dir, "show --width 60 in.jpg");
  const pntg::test::ToolRun shownWhole = runPntg(dir, "show --width 60 in.pnm");
  ASSERT_EQ(shownReduced.exit, 0) << shownReduced.err;
  EXPECT_EQ(std::count(shownReduced.out.begin(), shownReduced.out.end(), '\n'),
            std::count(shownWhole.out.begin(), shownWhole.out.end(), '\n'));
}

}  // namespace
