/*
 * Compares a palette's bytes with the built-in tables to choose between index arithmetic and a
 * search.
 */
#include "color/palette_kinds.h"

#include <cstring>

namespace pntg::color {

int32_t sizeClassBits(int32_t colorCount) {
  int32_t bits = 1;
  while ((int32_t(1) << bits) < colorCount) ++bits;
  return bits;
}

int32_t classifyPalette(const ColorEntry* palette, int32_t colorCount, bool callerCache) {
  if (callerCache) return PALETTE_CALLER_CACHE;
  const int32_t bits = sizeClassBits(colorCount);
  // 200 colours give 8 bits, but 200 is not 256: PALETTE_SEARCH, even for a null palette.
  if (colorCount != (int32_t(1) << bits)) return PALETTE_SEARCH;
  const size_t bytes = 4 * size_t(colorCount);
  if (!palette || std::memcmp(palette, defaultPalette(bits), bytes) == 0) {
    // Relies on consecutive default kinds: 16 colours give PALETTE_DEFAULT1 + 3.
    return PALETTE_DEFAULT1 + bits - 1;
  }
  if (bits == 8 && std::memcmp(palette, colorCube(), bytes) == 0) return PALETTE_COLOR_CUBE;
  return PALETTE_SEARCH;
}

}  // namespace pntg::color
