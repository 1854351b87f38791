// The built-in palettes, built at compile time from their rules: the default
// palette of every index depth 1..8 and the 6 x 6 x 6 colour cube.
#include <array>

#include "pntg/convert.h"
#include "pntg/dither.h"

namespace {

using Palette = std::array<ColorEntry, 256>;

constexpr uint8_t kTwoLevels[2] = {0, 255};
constexpr uint8_t kFourLevels[4] = {0, 85, 170, 255};
// round(k * 255 / 7)
constexpr uint8_t kEightLevels[8] = {0, 36, 73, 109, 146, 182, 219, 255};

constexpr const uint8_t* levelsOf(int count) {
  return count == 2 ? kTwoLevels : count == 4 ? kFourLevels : kEightLevels;
}

// Channel levels per depth, taken from the low bits of the index upwards:
// blue first, then green, then red. Depths 1, 2 and 4 are not of this form.
struct ChannelSplit {
  int blueLevels, greenLevels, redLevels;
};
constexpr ChannelSplit kSplit[9] = {
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 2, 2},  // 3 bits: one bit each
    {0, 0, 0}, {2, 4, 4},                        // 5 bits
    {4, 4, 4},                                   // 6 bits
    {4, 8, 4},                                   // 7 bits
    {4, 8, 8},                                   // 8 bits
};

struct Rgb {
  uint8_t red, green, blue;
};
// The 16 colours of the 4-bit palette: black, the eight darks at 128 (red
// bit 0, green bit 1, blue bit 2), silver, and the seven brights at 255.
constexpr Rgb kSixteen[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

constexpr ColorEntry entry(uint8_t red, uint8_t green, uint8_t blue) { return ColorEntry{blue, green, red, 0}; }

constexpr Palette makeDefault(int bits) {
  Palette p{};
  const int count = 1 << bits;
  for (int i = 0; i < count; ++i) {
    if (bits == 1) {
      p[i] = entry(kTwoLevels[i], kTwoLevels[i], kTwoLevels[i]);
    } else if (bits == 2) {
      p[i] = entry(kFourLevels[i], kFourLevels[i], kFourLevels[i]);
    } else if (bits == 4) {
      p[i] = entry(kSixteen[i].red, kSixteen[i].green, kSixteen[i].blue);
    } else {
      const ChannelSplit s = kSplit[bits];
      const int blue = i % s.blueLevels;
      const int green = (i / s.blueLevels) % s.greenLevels;
      const int red = i / (s.blueLevels * s.greenLevels);
      p[i] = entry(levelsOf(s.redLevels)[red], levelsOf(s.greenLevels)[green], levelsOf(s.blueLevels)[blue]);
    }
  }
  return p;
}

constexpr std::array<Palette, 9> kDefaults = {
    Palette{},      makeDefault(1), makeDefault(2), makeDefault(3), makeDefault(4),
    makeDefault(5), makeDefault(6), makeDefault(7), makeDefault(8),
};

// Entry 36r + 6g + b = (51r, 51g, 51b); the 40 entries after the cube stay black.
constexpr Palette makeColorCube() {
  Palette p{};
  for (int i = 0; i < 216; ++i) {
    p[i] = entry(uint8_t(51 * (i / 36)), uint8_t(51 * (i / 6 % 6)), uint8_t(51 * (i % 6)));
  }
  return p;
}
constexpr Palette kColorCube = makeColorCube();

static_assert(kDefaults[3][5].red == 255 && kDefaults[3][5].blue == 255 && kDefaults[3][5].green == 0);
static_assert(kDefaults[8][255].red == 255 && kDefaults[8][32].red == 36);
static_assert(kDefaults[5][31].red == 255 && kDefaults[5][1].blue == 255);
static_assert(kColorCube[215].red == 255 && kColorCube[43].green == 51);

}  // namespace

const ColorEntry* defaultPalette(int32_t bits) { return bits >= 1 && bits <= 8 ? kDefaults[bits].data() : nullptr; }

const ColorEntry* colorCube(void) { return kColorCube.data(); }
