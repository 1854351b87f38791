// Grey classification of palettes and bitmaps, and the significant-bit range
// of grey pixels.
#include <algorithm>

#include "pntg/palette.h"

namespace {

constexpr uint32_t kMaxPaletteEntries = 256;

}  // namespace

// 0 not grey; 1 an even ramp rising from black; 2 an even ramp falling from
// white; 3 grey entries that are not an even ramp. The ramp steps by
// 255 / (count - 1) in 8-bit arithmetic (3 entries expect 0, 127, 254). A
// single entry has no step: it is a rising ramp when black, a falling one
// when white and uneven grey otherwise. No entries are not grey.
extern "C" int32_t palGrayRamp(const ColorEntry* entries, uint32_t count) {
  if (count == 0) return 0;
  if (!palAllGray(entries, count)) return 0;
  bool rising = entries[0].red == 0;
  auto step = static_cast<uint8_t>(count > 1 ? 255 / (count - 1) : 0);
  uint8_t expected = rising ? 0 : 255;
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].red != expected) return 3;
    expected = static_cast<uint8_t>(rising ? expected + step : expected - step);
  }
  return rising ? 1 : 2;
}

// A negative low bit counts as 0, a negative high bit as the top bit of the
// depth; the range is limited to maxBits bits.
extern "C" void grayBitRange(int32_t bitsPerPixel, int32_t maxBits, int32_t lowBit, int32_t highBit, int32_t* bitCount,
                             uint32_t* mask, int32_t* shift) {
  if (lowBit < 0) lowBit = 0;
  if (highBit < 0) highBit = bitsPerPixel - 1;
  int32_t n = std::min(highBit - lowBit + 1, maxBits);
  if (bitCount) *bitCount = n;
  *mask = n <= 0 ? 0 : n >= 32 ? UINT32_MAX : (uint32_t{1} << n) - 1;
  *shift = highBit - n + 1;
}

extern "C" int32_t bmpIsGray(const BitmapDesc* bitmap) {
  if (!bitmap) return 0;
  if (bitmap->pixelOrder == ORDER_GRAY) {
    // Grey levels: grey unless a lookup table in force maps them to colours.
    if (!bmpHasGrayLut(bitmap)) return 1;
    int32_t n = 0;
    uint32_t mask = 0;
    int32_t shift = 0;
    grayBitRange(bitmap->bitsPerPixel, bitmap->bitsPerPixel, bitmap->grayLowBit, bitmap->grayHighBit, &n, &mask,
                 &shift);
    // The first 2^n entries, never more than the table holds.
    int64_t levels = n <= 0 ? 1 : n >= 32 ? INT64_MAX : int64_t{1} << n;
    int64_t examined = std::clamp<int64_t>(std::min<int64_t>(levels, bitmap->grayLutCount), 0, INT32_MAX);
    const auto* lut = static_cast<const ColorEntry*>(bitmap->grayLut);
    return palAllGray(lut, static_cast<uint32_t>(examined));
  }
  if (bitmap->bitsPerPixel > 8) return 0;
  ColorEntry entries[kMaxPaletteEntries];
  uint32_t count = static_cast<uint32_t>(std::clamp<int32_t>(bitmap->colors, 0, kMaxPaletteEntries));
  if (bmpGetPalette(bitmap, 0, count, entries) != SUCCESS) return 0;
  return palGrayRamp(entries, count);
}
