// Create and copy: bitmaps made from other bitmaps.
//
// bmpCreateLike gives a new descriptor the shape asked for and the settings
// of a source (row order, resolutions, colour order, palette, colour settings,
// grey table); bmpCopyData moves the pixel rows between two bitmaps of the
// same shape; bmpCopy combines the two into a copy that shares nothing.
#include "pntg/copy.h"

#include <algorithm>
#include <cstring>

#include "pntg/heap.h"
#include "pntg/palette.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"
#include "runtime/checked_size.h"

namespace {

constexpr uint32_t kRemapTableBytes = 256;

// Flags a new bitmap takes over from its source: the storage choice for
// 1-bit rows and two host-defined bits.
constexpr uint32_t kCarriedFlags = BMP_COMPRESSED | BMP_HOST_20 | BMP_HOST_200;

bool isAllocated(const BitmapDesc* desc) { return desc && (desc->flags & BMP_ALLOCATED); }

// Compressed to compressed: each row travels as its run list, never expanded.
// A list holds a 32-bit count and at most width + 1 16-bit runs.
int32_t copyRunRows(BitmapDesc* target, BitmapDesc* source) {
  const pntg::CheckedSize listBytes = pntg::CheckedSize(static_cast<uint32_t>(source->width)).times(2).plus(6);
  if (!listBytes.ok()) return ERR_NOMEM;
  pntg::HeapBuffer list(listBytes.value());
  if (!list) return ERR_NOMEM;
  for (int32_t row = 0; row < source->height; ++row) {
    int32_t r = bmpGetRunRows(source, nullptr, list.get(), row, 1);
    if (r < 1) return r;
    r = bmpPutRunRows(target, nullptr, list.get(), row, 1);
    if (r < 1) return r;
  }
  return SUCCESS;
}

// Any other pair: expanded rows. The buffer holds the wider of the two rows
// and starts zeroed, so a target row wider than the source's ends in zeros.
int32_t copyExpandedRows(BitmapDesc* target, BitmapDesc* source) {
  int32_t bytes = std::max(source->bytesPerLine, target->bytesPerLine);
  pntg::HeapBuffer row(static_cast<uint32_t>(bytes), true);
  if (!row) return ERR_NOMEM;
  for (int32_t y = 0; y < source->height; ++y) {
    int32_t r = bmpGetRow(source, row.get(), y, source->bytesPerLine);
    if (r <= 0) return r;
    if (r < source->bytesPerLine) return ERR_FILE_READ;
    r = bmpPutRow(target, row.get(), y, target->bytesPerLine);
    if (r <= 0) return r;
    if (r < target->bytesPerLine) return ERR_FILE_WRITE;
  }
  return SUCCESS;
}

}  // namespace

extern "C" void bmpCopyDesc(BitmapDesc* target, const BitmapDesc* source) {
  std::memcpy(target, source, sizeof *target);
}

extern "C" int32_t bmpCreateLike(BitmapDesc* target, const BitmapDesc* source, int32_t width, int32_t height,
                                 int32_t bitsPerPixel, uint32_t options) {
  if (!target || !isAllocated(source)) return ERR_INV_BITMAP;
  // A shape bmpInit refuses would only come back later as a storage failure
  // (no size); say what is wrong instead.
  int32_t r = bmpInit(target, width, height, bitsPerPixel);
  if (r != SUCCESS) return r;

  target->flags = (target->flags & ~kCarriedFlags) | (source->flags & kCarriedFlags);
  target->orientation = source->orientation;
  target->xResolution = source->xResolution;
  target->yResolution = source->yResolution;
  target->pixelOrder = source->pixelOrder;

  if (options & CREATE_ALLOC) {
    uint32_t mode = (target->flags & BMP_COMPRESSED) ? (ALLOC_COMPRESSED | ALLOC_AUTO) : ALLOC_AUTO;
    r = bmpAlloc(target, mode);
    if (r != SUCCESS) return r;
  }
  // A failed duplication leaves the bitmap without a palette; row access
  // does not need one.
  target->hPalette = (options & CREATE_OWN_PALETTE) ? palDuplicate(source->hPalette) : source->hPalette;
  target->colors = source->colors;
  bmpCopyColorSettings(target, source);
  target->displayState = (options & CREATE_NO_DISPLAY_STATE) ? nullptr : source->displayState;

  // The grey lookup table only means something at the depth it was made for.
  if ((options & CREATE_ALLOC) && source->pixelOrder == ORDER_GRAY && bitsPerPixel == source->bitsPerPixel) {
    target->pixelOrder = ORDER_GRAY;
    r = bmpCopyGrayLut(target, source);
    if (r != SUCCESS) {
      bmpCreateLikeUndo(target, options);
      return r;
    }
  }
  if (target->remapTable && source->remapTable) std::memcpy(target->remapTable, source->remapTable, kRemapTableBytes);
  return SUCCESS;
}

extern "C" int32_t bmpCreateLikeUndo(BitmapDesc* target, uint32_t options) {
  if (!(options & CREATE_OWN_PALETTE)) target->hPalette = 0;
  if (!(options & CREATE_NO_DISPLAY_STATE)) target->displayState = nullptr;
  if (options & CREATE_ALLOC) bmpFree(target);
  return SUCCESS;
}

extern "C" int32_t bmpCopyGrayLut(BitmapDesc* target, const BitmapDesc* source) {
  target->auxLowBit = source->auxLowBit;
  target->auxHighBit = source->auxHighBit;
  target->grayLowBit = source->grayLowBit;
  target->grayHighBit = source->grayHighBit;
  target->grayParam1 = source->grayParam1;
  target->grayParam2 = source->grayParam2;
  target->flags = (target->flags & ~BMP_GRAY_LUT) | (source->flags & BMP_GRAY_LUT);

  target->grayLut = nullptr;
  target->grayLutCount = 0;
  if (!source->grayLut || source->grayLutCount == 0) return SUCCESS;
  // The count is a host value; a table that cannot be sized cannot be had.
  const pntg::CheckedSize bytes =
      pntg::CheckedSize(sizeof(ColorEntry)).times(static_cast<uint32_t>(source->grayLutCount));
  void* table = bytes.ok() ? gmemAlloc(bytes.value()) : nullptr;
  if (!table) return ERR_NOMEM;
  std::memcpy(table, source->grayLut, bytes.value());
  target->grayLut = table;
  target->grayLutCount = source->grayLutCount;
  return SUCCESS;
}

extern "C" int32_t bmpCopyData(BitmapDesc* target, BitmapDesc* source) {
  if (!isAllocated(target) || !isAllocated(source)) return ERR_INV_BITMAP;
  if (target == source) return SUCCESS;
  bool runs = (source->flags & BMP_COMPRESSED) && (target->flags & BMP_COMPRESSED);
  // Every source row goes to the same target row, so the target must have
  // them all; run lists only fit a row of their own width.
  if (target->height < source->height || (runs && target->width != source->width)) return ERR_BAD_SIZE;

  pntg::LockGuard sourceLock(source);
  pntg::LockGuard targetLock(target);
  return runs ? copyRunRows(target, source) : copyExpandedRows(target, source);
}

extern "C" int32_t bmpCopy(BitmapDesc* target, BitmapDesc* source) {
  if (!target || !isAllocated(source)) return ERR_INV_PARAM;
  if (target == source) return SUCCESS;
  int32_t r = bmpCreateLike(target, source, source->width, source->height, source->bitsPerPixel,
                            CREATE_ALLOC | CREATE_OWN_PALETTE | CREATE_NO_DISPLAY_STATE);
  if (r != SUCCESS) return r;
  r = bmpCopyData(target, source);
  if (r != SUCCESS) {
    bmpFree(target);
    return r;
  }
  return SUCCESS;
}
