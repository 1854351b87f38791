// bmpResize: the resize dispatch. The resized image is built in a second
// descriptor; only when that has fully succeeded is the old storage released
// and the new descriptor moved into the caller's record, so a failure leaves
// the caller's bitmap as it was.
#include "pntg/resize.h"

#include "pntg/copy.h"
#include "pntg/heap.h"
#include "pntg/palette.h"
#include "pntg/storage.h"

namespace {

// Flags that apply to this bitmap: favour-black only for 1-bit bitmaps whose
// palette is grey, and then instead of resampling.
uint32_t effectiveFlags(const BitmapDesc* bitmap, uint32_t flags) {
  if (!(flags & RESIZE_FAVOR_BLACK)) return flags;
  if (bitmap->bitsPerPixel != 1 || bmpIsGray(bitmap) == 0) return flags & ~uint32_t{RESIZE_FAVOR_BLACK};
  return flags & ~uint32_t{RESIZE_RESAMPLE};
}

int32_t resizeByNearest(BitmapDesc* bitmap, int32_t width, int32_t height, uint32_t flags) {
  pntg::HeapBuffer fresh(sizeof(BitmapDesc), true);
  if (!fresh) return ERR_NOMEM;
  BitmapDesc* resized = fresh.get<BitmapDesc>();
  // Shares the bitmap's palette and display state; they pass to the resized
  // record below.
  int32_t r = bmpCreateLike(resized, bitmap, width, height, bitmap->bitsPerPixel, CREATE_ALLOC);
  if (r != SUCCESS) return r;
  r = resizeNearest(bitmap, resized, flags);
  if (r != SUCCESS) {
    bmpRelease(resized, 0);
    return r;
  }
  bmpRelease(bitmap, 0);
  bmpCopyDesc(bitmap, resized);
  return SUCCESS;
}

}  // namespace

extern "C" int32_t bmpResize(BitmapDesc* bitmap, int32_t width, int32_t height, uint32_t flags) {
  if (!bitmap || !(bitmap->flags & BMP_ALLOCATED)) return ERR_INV_PARAM;
  // Every method steps by the target size; an empty target has no rows to make.
  if (width < 1 || height < 1) return ERR_INV_PARAM;
  if (width == bitmap->width && height == bitmap->height) return SUCCESS;

  flags = effectiveFlags(bitmap, flags);
  const bool grows = width > bitmap->width || height > bitmap->height;
  if ((flags & RESIZE_RESAMPLE) || ((flags & RESIZE_INTERPOLATE) && !grows))
    return resizeResample(bitmap, width, height);
  if (flags & RESIZE_INTERPOLATE) return resizeInterpolate(bitmap, width, height);
  // Favour-black goes through resizeNearest, which hands it on.
  return resizeByNearest(bitmap, width, height, flags);
}
