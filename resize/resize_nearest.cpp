// resizeNearest: nearest-neighbour resize of any depth into a prepared target.
//
// Rows and columns step by integer division with an error accumulator, so
// target position k takes source position floor(k * source / target) with
// no multiplication or division per row or pixel. Each source row is read
// and scaled at most once: a growing image writes the scaled row to several
// target rows, a shrinking one never reads the rows it skips.
#include "pntg/heap.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"
#include "resize/resize_steps.h"

namespace {

using pntg::Axis;
using pntg::Progress;

int32_t scaleRows(BitmapDesc* source, BitmapDesc* target, uint8_t* sourceRow, uint8_t* targetRow) {
  Axis columns(source->width, target->width);
  Axis rows(source->height, target->height);
  bool sameOrder = source->orientation == target->orientation;
  Progress progress(target->height);

  int32_t r = progress.start();
  int32_t y = 0;
  int32_t lastRead = -1;
  for (int32_t k = 0; r == SUCCESS && k < target->height; ++k) {
    if (y > lastRead) {
      r = bmpGetRow(source, sourceRow, y, source->bytesPerLine);
      if (r <= 0) return r;
      scaleRow(source->bitsPerPixel, target->bytesPerLine, 0, columns.step, 0, columns.remainder, sourceRow, targetRow,
               static_cast<uint32_t>(target->width), target->width, columns.growing);
      lastRead = y;
    }
    y += rows.advance();
    r = bmpPutRow(target, targetRow, sameOrder ? k : target->height - 1 - k, target->bytesPerLine);
    if (r <= 0) return r;
    r = progress.rowDone();
  }
  return r;
}

}  // namespace

extern "C" int32_t resizeNearest(BitmapDesc* source, BitmapDesc* target, uint32_t flags) {
  if (!source || !target || !(source->flags & BMP_ALLOCATED) || !(target->flags & BMP_ALLOCATED)) return ERR_INV_BITMAP;
  if (flags & RESIZE_FAVOR_BLACK) return resizeFavorBlack(source, target);

  pntg::HeapBuffer sourceRow(static_cast<uint32_t>(source->bytesPerLine));
  if (!sourceRow) return ERR_NOMEM;
  pntg::HeapBuffer targetRow(static_cast<uint32_t>(target->bytesPerLine));
  if (!targetRow) return ERR_NOMEM;

  pntg::LockGuard sourceLock(source);
  pntg::LockGuard targetLock(target);
  return scaleRows(source, target, sourceRow.get<uint8_t>(), targetRow.get<uint8_t>());
}
