// The colour cache of a searched palette: one cell per 5-bit (red, green,
// blue) cell of the colour space, holding the position of the nearest
// candidate plus 1, or 0 while not yet known. The nearest-colour search runs
// at most once per cell and state.
#ifndef PNTG_COLOR_COLOR_CACHE_H
#define PNTG_COLOR_COLOR_CACHE_H

#include <cstdint>

#include "pntg/dither.h"
#include "pntg/palette.h"

namespace pntg::color {

// Candidate entry flags: an entry with either bit set in its fourth byte is
// never chosen.
constexpr uint8_t kEntryNotChosen = 0x3;

// Fills `candidates` with (blue, green, red, index) of every target entry
// that may be chosen, in palette order; when every entry is flagged, with all
// of them, so a search always has somewhere to look. Returns their number.
int32_t buildCandidates(const ColorEntry* target, int32_t count, ColorEntry* candidates);

// Puts every candidate into the cell of its own colour, first come first.
void seedColorCache(int32_t* cache, const ColorEntry* candidates, int32_t count);

inline uint32_t cacheCell(uint32_t red, uint32_t green, uint32_t blue) {
  return (red >> 3) * 1024 + (green >> 3) * 32 + (blue >> 3);
}

// The palette index for a colour of 8-bit channels. A cell that does not
// name a candidate (unknown, or left by another palette in a caller's
// cache) is searched at the cell's corner colour and filled.
inline uint32_t cachedIndex(DitherState& s, uint32_t red, uint32_t green, uint32_t blue) {
  int32_t& cell = s.colorCache[cacheCell(red, green, blue)];
  if (uint32_t(cell - 1) >= uint32_t(s.candidateCount)) {
    cell = palNearest(s.candidates, uint32_t(s.candidateCount), red & 0xF8, green & 0xF8,
                      blue & 0xF8) + 1;
  }
  return s.candidates[cell - 1].reserved;
}

}  // namespace pntg::color

#endif
