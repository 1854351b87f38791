// The significant-bit window of grey pixels: the bits lowBit..highBit of a
// grey value hold its level. Shared by row conversion and the dither state.
#ifndef PNTG_COLOR_GRAY_WINDOW_H
#define PNTG_COLOR_GRAY_WINDOW_H

#include <cstdint>

namespace pntg::color {

struct GrayWindow {
  int32_t bits;   // significant bits kept, 1..maxBits
  uint32_t mask;  // 2^bits - 1, never 0
  int32_t shift;  // value = (pixel >> shift) & mask
};

// The window of a grey depth (a negative lowBit counts as 0, a negative
// highBit as depth - 1), keeping at most its top maxBits bits. False, with
// `window` untouched, when the window is empty or reaches past the depth:
// such a window would give a mask of 0 or a shift beyond the pixel.
bool grayWindowOf(int32_t depth, int32_t maxBits, int32_t lowBit, int32_t highBit, GrayWindow& window);

}  // namespace pntg::color

#endif
