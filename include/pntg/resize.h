/* Resizing a bitmap in place: the caller's BitmapDesc keeps its identity and
 * afterwards describes the resized image. On any failure it is left as it
 * was. Progress goes to the calling thread's status callback
 * (ctxGetStatusCallback); a result other than 1 stops the resize, which
 * returns that result. */
#ifndef PNTG_RESIZE_H
#define PNTG_RESIZE_H

#include "pntg/abi.h"
#include "pntg/bitmap_desc.h"

PNTG_EXTERN_C_BEGIN

/* bmpResize flags; none selects nearest neighbour. */
enum {
  RESIZE_FAVOR_BLACK = 1, /* 1-bit bitmaps with a grey palette: black detail survives */
  RESIZE_RESAMPLE = 2,    /* resampling */
  RESIZE_INTERPOLATE = 4  /* interpolating when growing, resampling otherwise */
};

/* SUCCESS; ERR_INV_PARAM (no or unallocated bitmap, width or height below 1,
 * or a method this library does not provide); ERR_NOMEM; the status of the
 * storage allocation or of a row transfer that failed; or the value of a
 * progress callback that stopped it. */
int32_t bmpResize(BitmapDesc* bitmap, int32_t width, int32_t height, uint32_t flags);

/* Fills `target` (allocated, final size, the source's settings) from
 * `source` by nearest neighbour: target position k takes source position
 * floor(k * source size / target size) in each direction. SUCCESS,
 * ERR_INV_BITMAP, ERR_NOMEM, the first failing row transfer's status, or the
 * progress callback's stop value. */
int32_t resizeNearest(BitmapDesc* source, BitmapDesc* target, uint32_t flags);

/* Writes `count` pixels of `targetRow` at `bitsPerPixel`: target pixel i
 * takes source pixel startPixel + i * step + floor((accumulator + i *
 * remainder) / divisor). `growing` is set when step is 0. Depths 1, 2, 3, 5,
 * 6, 7 and 12 clear the target row over targetBytes first; 4-bit rows assign
 * each byte with its high nibble; 8 to 64-bit pixels are copied as units;
 * other depths write nothing. */
void scaleRow(int32_t bitsPerPixel, int32_t targetBytes, int32_t startPixel, int32_t step,
              int32_t accumulator, int32_t remainder, const uint8_t* sourceRow, uint8_t* targetRow,
              uint32_t count, int32_t divisor, int32_t growing);

PNTG_EXTERN_C_END

#endif
