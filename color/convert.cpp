// cvtRow: validates a call, normalises its flags and hands it to the kernel
// of the source depth. Each kernel converts to every destination depth.
#include <array>

#include "color/convert_target.h"

namespace pntg::color {
namespace {

using Kernel = int32_t (*)(const CvtArgs&);

// Kernel of every source depth code 0..64; null entries are not depths.
constexpr std::array<Kernel, 65> makeKernels() {
  // Value-initialised: codes not assigned below stay null, which cvtRow refuses.
  std::array<Kernel, 65> k{};
  k[GRAY8] = convertFromGray8;
  k[1] = convertFromIndex<1>;
  k[2] = convertFromIndex<2>;
  k[3] = convertFromIndex<3>;
  k[4] = convertFromIndex<4>;
  k[5] = convertFromIndex<5>;
  k[6] = convertFromIndex<6>;
  k[7] = convertFromIndex<7>;
  k[8] = convertFromIndex<8>;
  k[12] = convertFromGray12;
  // 16 bits is grey or RGB555; convertFrom16 chooses by source order.
  k[16] = convertFrom16;
  k[24] = convertFromColor<24>;
  k[32] = convertFromColor<32>;
  k[48] = convertFromColor<48>;
  k[64] = convertFromColor<64>;
  return k;
}
constexpr std::array<Kernel, 65> kKernels = makeKernels();

// A window flag whose window covers the whole depth is dropped.
uint32_t dropWholeWindow(uint32_t flags, uint32_t bit, int32_t depth, int32_t lowBit, int32_t highBit) {
  // A negative highBit stands for the top bit: at depth 12, windows 0..11 and 0..-1 are dropped,
  // 4..11 is kept. Kernels can then take their shortcut for unwindowed rows.
  if ((flags & bit) && lowBit <= 0 && (highBit == depth - 1 || highBit < 0)) flags &= ~bit;
  return flags;
}

}  // namespace
}  // namespace pntg::color

using namespace pntg::color;

// Converts in place, so row needs room for count pixels at the wider of the two depths.
int32_t cvtRow(void* row, int32_t count, int32_t srcBits, int32_t dstBits, int32_t srcOrder, int32_t dstOrder,
               const ColorEntry* srcColors, const ColorEntry* dstColors, uint32_t flags, int32_t lowBit,
               int32_t highBit) {
  if (!row || count < 1) return ERR_INV_PARAM;

  // The caller's grey bits are discarded; the orders alone decide them, so the two cannot disagree
  // further on.
  flags &= ~uint32_t(CVT_SRC_GRAY | CVT_DST_GRAY);
  if (srcOrder == ORDER_GRAY) flags |= CVT_SRC_GRAY;
  if (dstOrder == ORDER_GRAY) flags |= CVT_DST_GRAY;

  const bool srcWindow = flags & CVT_SRC_WINDOW, dstWindow = flags & CVT_DST_WINDOW;
  // There is one lowBit/highBit pair, so only one side can have a window.
  if (srcWindow && dstWindow) return ERR_INV_PARAM;
  if (srcWindow && !(flags & CVT_SRC_GRAY)) return ERR_INV_PARAM;
  if (dstWindow && !(flags & CVT_DST_GRAY)) return ERR_INV_PARAM;
  if (srcBits == 12 && !(flags & CVT_SRC_GRAY)) return ERR_INV_PARAM;
  if (dstBits == 12 && !(flags & CVT_DST_GRAY)) return ERR_INV_PARAM;

  // Dropped only after the checks above, so even a window over the whole depth needs grey order on
  // its side.
  flags = dropWholeWindow(flags, CVT_SRC_WINDOW, srcBits, lowBit, highBit);
  flags = dropWholeWindow(flags, CVT_DST_WINDOW, dstBits, lowBit, highBit);

  // The range is tested before the table is indexed. dstBits is left to the kernels, which return
  // the status of resolveTarget.
  if (srcBits < 0 || srcBits >= int32_t(kKernels.size()) || !kKernels[srcBits]) return ERR_INV_PARAM;
  const CvtArgs args{static_cast<uint8_t*>(row),
                     count,
                     srcBits,
                     dstBits,
                     srcOrder,
                     dstOrder,
                     srcColors,
                     dstColors,
                     flags,
                     lowBit,
                     highBit};
  return kKernels[srcBits](args);
}
