/*
 * Builds the candidate list of a palette search, then seeds the colour cache with positions in
 * that list.
 */
#include "color/color_cache.h"

namespace pntg::color {

int32_t buildCandidates(const ColorEntry* target, int32_t count, ColorEntry* candidates) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (target[i].reserved & kEntryNotChosen) continue;
    // The fourth byte now carries the palette index: with entry 0 flagged, entry 1 becomes
    // candidate 0 holding 1.
    candidates[n++] = {target[i].blue, target[i].green, target[i].red, uint8_t(i)};
  }
  if (n > 0) return n;
  for (int32_t i = 0; i < count; ++i) {
    candidates[i] = {target[i].blue, target[i].green, target[i].red, uint8_t(i)};
  }
  return count;
}

void seedColorCache(int32_t* cache, const ColorEntry* candidates, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t& cell = cache[cacheCell(candidates[i].red, candidates[i].green, candidates[i].blue)];
    // Blues 8 and 15 can share a cell; the earlier candidate keeps it.
    if (cell == 0) cell = i + 1;
  }
}

}  // namespace pntg::color
