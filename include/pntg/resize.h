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

/* Flag 2, or flag 4 when neither side grows, resamples (resizeResample);
 * flag 4 when a side grows interpolates (resizeInterpolate).
 * SUCCESS; ERR_INV_PARAM (no or unallocated bitmap, width or height below 1,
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
void scaleRow(int32_t bitsPerPixel, int32_t targetBytes, int32_t startPixel, int32_t step, int32_t accumulator,
              int32_t remainder, const uint8_t* sourceRow, uint8_t* targetRow, uint32_t count, int32_t divisor,
              int32_t growing);

/* Smoothing resizes of any depth, replacing the caller's descriptor on
 * SUCCESS. Rows are brought to a working format of 8 or 16-bit channels,
 * resized there and brought back; palette bitmaps other than a rising grey
 * ramp are dithered back to their palette (Floyd-Steinberg).
 *
 * resizeResample: a shrinking axis averages the block of source pixels each
 * target pixel covers (target pixel i averages source pixels
 * floor(i * s / t) up to floor((i + 1) * s / t)); a growing axis
 * interpolates linearly between neighbours.
 *
 * resizeInterpolate: a growing axis is interpolated with cubic splines (a
 * natural spline through the whole row; four rows at a time vertically);
 * a shrinking axis is averaged as above, except that shrinking rows average
 * (s - 1) / (t - 1) source rows each, spreading the remainder, and the last
 * target row is the last source row.
 *
 * SUCCESS; ERR_INV_BITMAP (no or unallocated bitmap); ERR_NOMEM; the status
 * of the storage allocation, of the dither set-up or of the row transfer
 * that failed; or the progress callback's stop value. On failure the
 * caller's bitmap is left as it was. */
int32_t resizeResample(BitmapDesc* bitmap, int32_t width, int32_t height);
int32_t resizeInterpolate(BitmapDesc* bitmap, int32_t width, int32_t height);

/* One working row resampled horizontally, channels interleaved. Growing
 * clear (shrinking): target pixel i, from startPixel, averages step source
 * pixels, one more each time the accumulator, grown by remainder, reaches
 * targetWidth. Growing set: source pixel k (from startPixel) makes a segment
 * of step target pixels, one more when the accumulator reaches sourceWidth,
 * running linearly from pixel k towards pixel k + 1 (the last towards
 * itself); floor(q / 2) copies of the first pixel come first, q being the
 * first segment's length. `count` target pixels are written. */
void resampleRow8(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder, const uint8_t* sourceRow,
                  uint8_t* targetRow, uint32_t count, int32_t sourceWidth, int32_t targetWidth, int32_t growing,
                  int32_t channels);
void resampleRow16(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder, const uint16_t* sourceRow,
                   uint16_t* targetRow, uint32_t count, int32_t sourceWidth, int32_t targetWidth, int32_t growing,
                   int32_t channels);

/* One working row brought to a new width by resizeInterpolate's horizontal
 * pass. Growing clear: resampleRow's shrinking average (startPixel, step,
 * accumulator, remainder, targetWidth as there). Growing set: a natural
 * cubic spline through the sourceCount pixels from startPixel, evaluated
 * every sourceWidth / targetWidth pixels (a 32-bit float step, the first
 * pixel followed by floor(0.5 / step) copies), step, accumulator and
 * remainder unused. Either way targetCount pixels are written from pixel
 * startOffset of the target row. The scratch arrays hold one float a
 * source sample (sourceCount x channels). */
void splineRow8(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder, int32_t startOffset,
                const uint8_t* sourceRow, int32_t sourceWidth, int32_t targetWidth, int32_t sourceCount,
                int32_t targetCount, int32_t growing, uint8_t* targetRow, float* scratch1, float* scratch2,
                int32_t channels);
void splineRow16(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder, int32_t startOffset,
                 const uint16_t* sourceRow, int32_t sourceWidth, int32_t targetWidth, int32_t sourceCount,
                 int32_t targetCount, int32_t growing, uint16_t* targetRow, float* scratch1, float* scratch2,
                 int32_t channels);

PNTG_EXTERN_C_END

#endif
