#include "color/gray_window.h"

#include "pntg/palette.h"

namespace pntg::color {

bool grayWindowOf(int32_t depth, int32_t maxBits, int32_t lowBit, int32_t highBit, GrayWindow& window) {
  const int32_t low = lowBit < 0 ? 0 : lowBit;
  const int32_t high = highBit < 0 ? depth - 1 : highBit;
  if (low > high || high >= depth || maxBits < 1) return false;
  GrayWindow w{};
  grayBitRange(depth, maxBits, lowBit, highBit, &w.bits, &w.mask, &w.shift);
  window = w;
  return true;
}

}  // namespace pntg::color
