// bmpInit and bytesForPixels: setting up a descriptor for a shape, and the
// byte that holds a pixel at each depth.
#include <array>
#include <cstring>

#include "pntg/bitmap_desc.h"
#include "pntg/context.h"
#include "runtime/checked_size.h"

namespace {

constexpr int32_t kMaxDepth = 64;

// How a pixel count becomes a byte count at one depth: pixels x depth / 8,
// split into whole bytes per pixel plus a reduced fraction, so that
// 3 bits is (3 x n) / 8, 6 bits (3 x n) / 4 and 12 bits n + n / 2. Every
// product and sum wraps in unsigned 32-bit arithmetic like the rest of the
// row arithmetic. Depths the descriptor does not support count one byte a
// pixel.
struct DepthLayout {
  bool supported = false;
  uint32_t wholeBytes = 1;   // bytes per pixel
  uint32_t fractionNum = 0;  // plus (fractionNum x n) / fractionDen
  uint32_t fractionDen = 1;
};

constexpr uint32_t gcd(uint32_t a, uint32_t b) { return b == 0 ? a : gcd(b, a % b); }

constexpr DepthLayout layoutFor(uint32_t bits) {
  uint32_t rest = bits % 8;
  uint32_t divisor = rest == 0 ? 8 : gcd(rest, 8);
  return {true, bits / 8, rest / divisor, 8 / divisor};
}

constexpr std::array<DepthLayout, kMaxDepth + 1> kDepthLayouts = [] {
  std::array<DepthLayout, kMaxDepth + 1> table{};
  for (uint32_t bits : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 12u, 16u, 24u, 32u, 48u, 64u}) {
    table[bits] = layoutFor(bits);
  }
  return table;
}();

static_assert(kDepthLayouts[12].wholeBytes == 1 && kDepthLayouts[12].fractionNum == 1 &&
              kDepthLayouts[12].fractionDen == 2);
static_assert(kDepthLayouts[6].fractionNum == 3 && kDepthLayouts[6].fractionDen == 4);
static_assert(!kDepthLayouts[9].supported && kDepthLayouts[9].wholeBytes == 1);

const DepthLayout* layoutOf(int32_t bitsPerPixel) {
  if (bitsPerPixel < 0 || bitsPerPixel > kMaxDepth) return nullptr;
  const DepthLayout& layout = kDepthLayouts[static_cast<size_t>(bitsPerPixel)];
  return layout.supported ? &layout : nullptr;
}

}  // namespace

extern "C" int32_t bmpInit(BitmapDesc* desc, int32_t width, int32_t height, int32_t bitsPerPixel) {
  std::memset(desc, 0, sizeof *desc);
  if (width == 0 && height == 0 && bitsPerPixel == 0) return SUCCESS;  // a call that only clears
  if (!layoutOf(bitsPerPixel)) return ERR_BAD_BPP;
  if (width < 0 || height < 0) return ERR_BAD_SIZE;

  // Row bytes: the row padded to whole 32-bit words, counted per 32 pixels
  // (each group is `bitsPerPixel` words) and the words of the pixels left
  // over. A shape whose row or image byte count does not fit the record's
  // 32-bit fields is refused, rather than wrapped into a bitmap smaller than
  // its shape.
  const auto w = static_cast<uint32_t>(width), bits = static_cast<uint32_t>(bitsPerPixel);
  const pntg::CheckedSize bytesPerLine =
      pntg::CheckedSize(w / 32).times(bits).plus(pntg::divideRoundingUp(w % 32 * bits, 32)).times(4);
  const pntg::CheckedSize dataSize = bytesPerLine.times(static_cast<uint32_t>(height));
  if (!bytesPerLine.within(INT32_MAX) || !dataSize.ok()) return ERR_BAD_SIZE;

  desc->width = width;
  desc->height = height;
  desc->bitsPerPixel = bitsPerPixel;
  desc->bytesPerLine = static_cast<int32_t>(bytesPerLine.value());
  desc->dataSize = dataSize.value();
  desc->ditherMethod = ctxGetDefaultDither();
  desc->orientation = ORIENTATION_BOTTOM_FIRST;
  if (bitsPerPixel <= 8) {
    desc->pixelOrder = ORDER_RGB;
    desc->colors = 1 << bitsPerPixel;
  } else {
    desc->pixelOrder = bitsPerPixel == 12 ? ORDER_GRAY : ORDER_BGR;
  }
  int32_t xRes = ctxGetDefaultXRes();
  int32_t yRes = ctxGetDefaultYRes();
  desc->xResolution = xRes > 0 ? xRes : HOST_DEFAULT_RESOLUTION;
  desc->yResolution = yRes > 0 ? yRes : HOST_DEFAULT_RESOLUTION;
  desc->grayLowBit = 0;
  desc->auxLowBit = 0;
  desc->grayHighBit = bitsPerPixel - 1;
  desc->auxHighBit = bitsPerPixel - 1;
  desc->reserved1 = 100;
  return SUCCESS;
}

extern "C" int32_t bmpDepthSupported(int32_t bitsPerPixel) { return layoutOf(bitsPerPixel) ? 1 : 0; }

extern "C" uint32_t bytesForPixels(int32_t bitsPerPixel, uint32_t n) {
  const DepthLayout* layout = layoutOf(bitsPerPixel);
  if (!layout) return n;
  return layout->wholeBytes * n + layout->fractionNum * n / layout->fractionDen;
}
