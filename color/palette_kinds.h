// How a dither state finds the index of a colour in its target palette.
// The built-in palettes are recognised once and mapped by bit arithmetic;
// any other palette is searched through the colour cache.
#ifndef PNTG_COLOR_PALETTE_KINDS_H
#define PNTG_COLOR_PALETTE_KINDS_H

#include <cstdint>

#include "pntg/convert.h"
#include "pntg/dither.h"

namespace pntg::color {

// Bits of the size class of a palette of `colorCount` entries (1..256):
// the smallest n >= 1 with 2^n >= colorCount.
int32_t sizeClassBits(int32_t colorCount);

// The built-in palette of the size class (the default palette of its bits).
inline const ColorEntry* builtInPalette(int32_t colorCount) { return defaultPalette(sizeClassBits(colorCount)); }

// The kind of a target palette (`palette` may be null for the built-in
// palette of its size class). A built-in formula is used only when the
// palette has every entry of its class: a shorter palette is searched, so no
// index it does not have is ever written.
int32_t classifyPalette(const ColorEntry* palette, int32_t colorCount, bool callerCache);

// The index of a colour (8-bit channels) in the built-in palette of kind
// 2..10, by bit arithmetic.
template <int32_t Kind>
struct BuiltInLookup {
  uint32_t operator()(uint32_t red, uint32_t green, uint32_t blue) const {
    if constexpr (Kind == PALETTE_DEFAULT1) {
      return luminance(red, green, blue) >= 128;
    } else if constexpr (Kind == PALETTE_DEFAULT2) {
      return luminance(red, green, blue) >> 6;
    } else if constexpr (Kind == PALETTE_DEFAULT3) {
      return (red >> 7) * 4 + (green >> 7) * 2 + (blue >> 7);
    } else if constexpr (Kind == PALETTE_DEFAULT4) {
      // Black, or one of the seven bright colours 9..15.
      const uint32_t sum = (red >> 7) + 2 * (green >> 7) + 4 * (blue >> 7);
      return sum ? sum + 8 : 0;
    } else if constexpr (Kind == PALETTE_DEFAULT5) {
      return (red >> 6) * 8 + (green >> 6) * 2 + (blue >> 7);
    } else if constexpr (Kind == PALETTE_DEFAULT6) {
      return (red >> 6) * 16 + (green >> 6) * 4 + (blue >> 6);
    } else if constexpr (Kind == PALETTE_DEFAULT7) {
      return (red >> 6) * 32 + (green >> 5) * 4 + (blue >> 6);
    } else if constexpr (Kind == PALETTE_DEFAULT8) {
      return (red >> 5) * 32 + (green >> 5) * 4 + (blue >> 6);
    } else {
      static_assert(Kind == PALETTE_COLOR_CUBE);
      return 36 * (red / 51) + 6 * (green / 51) + blue / 51;
    }
  }

  // Kinds 2 to 5 also give the colour of an index they chose by their rule,
  // without reading the palette: black and white; four greys; the eight
  // corners of the cube; black and the seven brights.
  static constexpr bool kColorByRule = Kind <= PALETTE_DEFAULT4;
  static ColorEntry colorOf(uint32_t index) {
    if constexpr (Kind == PALETTE_DEFAULT1 || Kind == PALETTE_DEFAULT2) {
      const uint8_t v = uint8_t(index * (Kind == PALETTE_DEFAULT1 ? 255 : 85));
      return {v, v, v, 0};
    } else {
      static_assert(kColorByRule);
      const uint32_t bits = Kind == PALETTE_DEFAULT3 ? index : index & 7;  // 16 colours: index - 8 or 0
      const uint8_t red = uint8_t(-((bits >> (Kind == PALETTE_DEFAULT3 ? 2 : 0)) & 1)),
                    blue = uint8_t(-((bits >> (Kind == PALETTE_DEFAULT3 ? 0 : 2)) & 1)),
                    green = uint8_t(-((bits >> 1) & 1));
      return {blue, green, red, 0};
    }
  }
};

// Ordered dithering adds t / b - 128 / b to each channel before the index is
// found; b per kind (kinds 0 and 1 use the bits of the indexes written;
// kinds 2 and 5 compare against the threshold instead).
constexpr int32_t kOrderedStep[11] = {0, 0, 0, 2, 3, 0, 5, 6, 7, 8, 6};

}  // namespace pntg::color

#endif
