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

/* Fills the 1-bit `target` (allocated, final size, the source's settings and
 * palette) from the 1-bit `source` so that thin black detail survives a
 * reduction: each target pixel counts the black source pixels of the block
 * it covers and turns black when the count reaches a threshold far below
 * half the block (1 for blocks up to 2 x 2 pixels, then about the square
 * root of the block's area). Black is pixel value 1 when bmpIsGray of the
 * source gives 2 (a falling ramp), else value 0. Works on run lists, so a
 * row costs one pass over its runs and one over the target columns. Rows
 * of either bitmap are taken bottom-first when its orientation is 2.
 * SUCCESS, ERR_INV_BITMAP (missing, unallocated, or not 1-bit), ERR_NOMEM,
 * the status of a failing run-list transfer, or the progress callback's
 * stop value. */
int32_t resizeFavorBlack(BitmapDesc* source, BitmapDesc* target);

/* floor(sqrt(a)) for every 32-bit a. */
uint32_t intSqrt(uint32_t a);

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
