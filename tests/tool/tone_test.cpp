// The tone options and the Atkinson method of pntg dither and pntg encode,
// against plain per-pixel models of what they are documented to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/pnm_image.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using pntg::test::Picture;
using pntg::test::readPnm;
using pntg::test::Rgb;
using pntg::test::ToolRun;

// --gamma, --contrast, --brightness as the help states them, then --linear.
struct ToneModel {
  // The order matters: the cases below fill these by position, and an empty {} leaves every value
  // unchanged.
  double gamma = 1, contrast = 0, brightness = 0;
  bool linear = false;
  int operator()(int v) const {
    double x = std::pow(v / 255.0, 1 / gamma);
    // Clamped once, after both steps. With contrast 30 and brightness -10, white becomes 0.5 * 1.3
    // + 0.5 - 0.1 = 1.05 and stays white; a clamp between the steps would give 0.9. The result
    // also stays within 0 to 255, which the cast to uint8_t in the encode test relies on.
    x = std::clamp((x - 0.5) * (1 + contrast / 100) + 0.5 + brightness / 100, 0.0, 1.0);
    // The sRGB curve from stored value to linear light, straight near black and a power above. It
    // takes 188 to 128 but 187 to 127, so under --linear the ramp turns white at 188.
    if (linear) x = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    return static_cast<int>(std::lround(x * 255));
  }
};

// Each column holds its own number as a grey, so a width of 256 covers every input value once.
Rgb ramp(int x, int) { return {uint8_t(x), uint8_t(x), uint8_t(x)}; }

TEST(Tone, ThresholdAfterToneIsThePerPixelModel) {
  const struct {
    const char* options;
    ToneModel model;
  } cases[] = {
      {"", {}},
      {"--gamma 2.2", {2.2, 0, 0, false}},
      {"--gamma 0.5", {0.5, 0, 0, false}},
      {"--contrast 60", {1, 60, 0, false}},
      {"--contrast -50 --brightness 20", {1, -50, 20, false}},
      {"--brightness -35", {1, 0, -35, false}},
      {"--linear", {1, 0, 0, true}},
      {"--gamma 1.8 --contrast 30 --brightness -10 --linear", {1.8, 30, -10, true}},
  };
  pntg::test::ScratchDir dir;
  pntg::test::writePnm(dir.file("ramp.pgm"), 256, 2, false, ramp);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    // With method none no error moves between pixels, so each output pixel can be checked from its
    // own input alone.
    ToolRun run = pntg::test::runPntg(dir, std::string("dither --method none ") + c.options + " ramp.pgm out.pgm");
    ASSERT_EQ(run.exit, 0) << run.err;
    Picture out = readPnm(pntg::test::readFile(dir.file("out.pgm")));
    ASSERT_EQ(out.width, 256);
    int wrong = 0;
    // Reads the second row, so a tone step applied to the first row only would show. For
    // brightness -35, 216 maps to 127 and must be black, while 217 maps to 128 and must be white.
    for (int v = 0; v < 256; ++v) wrong += (out.at(v, 1).r == 255) != (c.model(v) >= 128);
    EXPECT_EQ(wrong, 0);
  }
}

// Atkinson: of each pixel's error, an eighth (rounded toward zero) to the two
// pixels on its right, the three below and the one two rows below; the
// nearest palette colour by squared distance, the first on a tie.
std::vector<Rgb> atkinsonModel(const std::vector<Rgb>& image, int width, int height, const std::vector<Rgb>& palette) {
  // One signed sum per channel for the whole picture, indexed like the pixels, three to each.
  std::vector<int> error(size_t(width) * size_t(height) * 3, 0);
  std::vector<Rgb> out(image.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      int v[3] = {image[i].r, image[i].g, image[i].b};
      // What goes past the range is dropped, not passed on: 250 with an error of 20 becomes 255,
      // which matches white and leaves no error.
      for (int c = 0; c < 3; ++c) v[c] = std::clamp(v[c] + error[i * 3 + c], 0, 255);
      size_t best = 0;
      long bestDistance = -1;
      for (size_t p = 0; p < palette.size(); ++p) {
        const int e[3] = {palette[p].r, palette[p].g, palette[p].b};
        long d = 0;
        for (int c = 0; c < 3; ++c) d += long(v[c] - e[c]) * (v[c] - e[c]);
        // The strict comparison keeps the first colour on a tie; the negative start value lets the
        // first colour in whatever its distance.
        if (bestDistance < 0 || d < bestDistance) {
          bestDistance = d;
          best = p;
        }
      }
      out[i] = palette[best];
      const int e[3] = {palette[best].r, palette[best].g, palette[best].b};
      const int neighbours[6][2] = {{1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {0, 2}};
      for (const auto& n : neighbours) {
        const int nx = x + n[0], ny = y + n[1];
        // Shares that fall outside the picture are lost, not given to other neighbours. Without
        // the test on nx, a share at column -1 would land on the last pixel of the row above.
        if (nx < 0 || nx >= width || ny >= height) continue;
        // Integer division drops the remainder toward zero on both signs: 100 turned black passes
        // on 12 six times, 72 in all, and 200 turned white passes on -6, where a right shift would
        // give -7.
        for (int c = 0; c < 3; ++c) error[(size_t(ny) * width + nx) * 3 + c] += (v[c] - e[c]) / 8;
      }
    }
  }
  return out;
}

// Grey and colour pictures with structure at every scale.
Rgb grayScene(int x, int y) {
  // The remainder is taken before the multiplication by 5: at x = 3, y = 10 the sum is 21 + 130 +
  // 1 * 5 = 156.
  const auto v = uint8_t((x * 7 + y * 13 + (x * y) % 29 * 5) % 256);
  return {v, v, v};
}
Rgb colourScene(int x, int y) { return {uint8_t(x * 9 % 256), uint8_t(y * 11 % 256), uint8_t((x + y) * 5 % 256)}; }

TEST(Atkinson, DitherIsThePerPixelModel) {
  const std::vector<Rgb> blackWhite = {{0, 0, 0}, {255, 255, 255}};
  // All eight corners of the colour cube, so the nearest colour amounts to taking each channel to
  // 0 or 255 by itself. As 255 is odd, no tie can arise and the order of the palette does not
  // matter.
  const std::vector<Rgb> eight = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                  {0, 0, 255}, {0, 255, 255},   {255, 0, 255}, {255, 255, 0}};
  const struct {
    const char* name;
    bool colour;
    // The same function fills the input file and the model's image, so the two cannot drift apart.
    Rgb (*scene)(int, int);
    const char* options;
    std::vector<Rgb> palette;  // the colours the model may choose, in any order
  } cases[] = {
      {"grey to black and white", false, grayScene, "--colors 2", blackWhite},
      {"colour to eight colours", true, colourScene, "--colors 8", eight},
  };
  constexpr int kWidth = 37, kHeight = 23;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pntg::test::ScratchDir dir;
    pntg::test::writePnm(dir.file("in.ppm"), kWidth, kHeight, c.colour, c.scene);
    ToolRun run = pntg::test::runPntg(dir, std::string("dither --method atkinson ") + c.options + " in.ppm out.ppm");
    ASSERT_EQ(run.exit, 0) << run.err;
    Picture have = readPnm(pntg::test::readFile(dir.file("out.ppm")));
    // The comparison below indexes have.pixels by the model's size, so a picture of another size
    // has to stop the test here.
    ASSERT_EQ(have.pixels.size(), size_t(kWidth * kHeight));
    std::vector<Rgb> image;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Row by row, the order in which atkinsonModel computes its indexes.
        image.push_back(c.scene(x, y));
      }
    }
    std::vector<Rgb> want = atkinsonModel(image, kWidth, kHeight, c.palette);
    int wrong = 0;
    for (size_t i = 0; i < want.size(); ++i) wrong += !(have.pixels[i] == want[i]);
    EXPECT_EQ(wrong, 0) << "pixels other than the model's";
  }
}

// encode --dither atkinson --linear: the page is the model run on the image
// after the tone table, in black and white.
TEST(Atkinson, EncodeDithersThePageInLinearLight) {
  pntg::test::ScratchDir dir;
  // The size of a whole MacPaint page, so page and model can be compared pixel for pixel.
  pntg::test::writePnm(dir.file("page.pgm"), 576, 720, false, grayScene);
  ToolRun run = pntg::test::runPntg(dir, "encode --dither atkinson --linear page.pgm page.mac");
  ASSERT_EQ(run.exit, 0) << run.err;
  run = pntg::test::runPntg(dir, "decode page.mac page.pbm");
  ASSERT_EQ(run.exit, 0) << run.err;
  Picture have = readPnm(pntg::test::readFile(dir.file("page.pbm")));
  ASSERT_EQ(have.pixels.size(), size_t(576 * 720));
  ToneModel linear{1, 0, 0, true};
  std::vector<Rgb> image;
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 576; ++x) {
      // The tone step comes before the dithering and rounds to whole levels, so the errors spread
      // are those of the converted values: a grey of 188 enters the model as 128.
      const auto v = uint8_t(linear(grayScene(x, y).r));
      image.push_back({v, v, v});
    }
  }
  std::vector<Rgb> want = atkinsonModel(image, 576, 720, {{0, 0, 0}, {255, 255, 255}});
  int wrong = 0;
  for (size_t i = 0; i < want.size(); ++i) wrong += !(have.pixels[i] == want[i]);
  EXPECT_EQ(wrong, 0);
}

TEST(Tone, OptionsRefuseValuesOutOfRange) {
  pntg::test::ScratchDir dir;
  pntg::test::writePnm(dir.file("ramp.pgm"), 256, 2, false, ramp);
  // Text that is no number gets the same message as a number out of range, and the exit status is
  // 2, not the 1 of a command that fails at its work.
  for (const char* options : {"--gamma 0", "--gamma x", "--contrast 101", "--brightness -200"}) {
    ToolRun run = pntg::test::runPntg(dir, std::string("dither ") + options + " ramp.pgm out.pgm");
    EXPECT_EQ(run.exit, 2) << options;
    EXPECT_NE(run.err.find("takes a number from"), std::string::npos) << run.err;
  }
}

}  // namespace
