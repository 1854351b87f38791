// bmpInit and bytesForPixels: setting up a descriptor for a shape, and the
// byte that holds a pixel at each depth.
#include <cstring>

#include "pntg/bitmap_desc.h"
#include "pntg/context.h"

namespace {

constexpr int32_t kDefaultResolution = 150;

bool isSupportedDepth(int32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
    case 12: case 16: case 24: case 32: case 48: case 64:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int32_t bmpInit(BitmapDesc* desc, int32_t width, int32_t height, int32_t bitsPerPixel) {
  std::memset(desc, 0, sizeof *desc);
  if (width == 0 && height == 0 && bitsPerPixel == 0) return SUCCESS;
  if (!isSupportedDepth(bitsPerPixel)) return ERR_BAD_BPP;
  if (width < 0 || height < 0) return ERR_BAD_SIZE;

  // Row bytes: the row padded to whole 32-bit words. Refuse shapes whose row
  // or image size does not fit 32 bits rather than wrap into a small bitmap.
  uint64_t rowBits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel) + 31;
  uint64_t bytesPerLine = (rowBits / 8) & ~uint64_t{3};
  uint64_t dataSize = bytesPerLine * static_cast<uint64_t>(height);
  if (bytesPerLine > INT32_MAX || dataSize > UINT32_MAX) return ERR_BAD_SIZE;

  desc->width = width;
  desc->height = height;
  desc->bitsPerPixel = bitsPerPixel;
  desc->bytesPerLine = static_cast<int32_t>(bytesPerLine);
  desc->dataSize = static_cast<uint32_t>(dataSize);
  desc->ditherMethod = ctxGetDefaultDither();
  desc->orientation = 2;
  if (bitsPerPixel <= 8) {
    desc->pixelOrder = 0;
    desc->colors = 1 << bitsPerPixel;
  } else {
    desc->pixelOrder = bitsPerPixel == 12 ? 2 : 1;
  }
  int32_t xRes = ctxGetDefaultXRes();
  int32_t yRes = ctxGetDefaultYRes();
  desc->xResolution = xRes > 0 ? xRes : kDefaultResolution;
  desc->yResolution = yRes > 0 ? yRes : kDefaultResolution;
  desc->grayHighBit = bitsPerPixel - 1;
  desc->auxHighBit = bitsPerPixel - 1;
  desc->reserved1 = 100;
  return SUCCESS;
}

extern "C" uint32_t bytesForPixels(int32_t bitsPerPixel, uint32_t n) {
  switch (bitsPerPixel) {
    case 1: return n / 8;
    case 2: return n / 4;
    case 3: return 3 * n / 8;
    case 4: return n / 2;
    case 5: return 5 * n / 8;
    case 6: return 3 * n / 4;
    case 7: return 7 * n / 8;
    case 12: return n + n / 2;
    case 16: return 2 * n;
    case 24: return 3 * n;
    case 32: return 4 * n;
    case 48: return 6 * n;
    case 64: return 8 * n;
    default: return n;  // 8 and every other value
  }
}
