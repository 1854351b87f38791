/* Row conversion: one row of pixels converted in place between depths and
 * colour orders.
 *
 * Depth codes (srcBits, dstBits):
 *   0 (GRAY8)  one byte per pixel, a grey level 0..255, no palette
 *   1..8       palette indexes packed from the most significant bit of the
 *              first byte; pixel i holds bits i*n .. i*n+n-1 counted from the
 *              top of the row (3, 5, 6 and 7 bits may straddle a byte pair,
 *              read as the big-endian 16-bit value of the two bytes)
 *   12         grey only: two pixels in three bytes; the first is the low 12
 *              bits of the little-endian word at byte 0, the second the
 *              little-endian word at byte 1 shifted right by 4
 *   16         order 2: a little-endian grey word; order 0 or 1: RGB555
 *   24, 32     three 8-bit channels (32: a fourth byte, written 0, ignored)
 *   48, 64     three little-endian 16-bit channels (64: a fourth, written 0)
 *
 * Colour orders (srcOrder, dstOrder), the pixelOrder values of bitmap_desc.h:
 * ORDER_RGB red, green, blue in memory order; ORDER_BGR blue, green, red (the
 * order of ColorEntry); ORDER_GRAY grey levels. Green is
 * always the middle channel. For RGB555 the first channel of the order sits
 * in bits 0..4, the last in bits 10..14, bit 15 is written 0.
 *
 * Palettes are arrays of 2^n ColorEntry for depth n; an absent one is the
 * defaultPalette of its depth. For a grey source of 12 or 16 bits srcColors
 * is an optional grey lookup table indexed by the grey value. */
#ifndef PNTG_CONVERT_H
#define PNTG_CONVERT_H

#include "pntg/abi.h"
#include "pntg/palette.h"

PNTG_EXTERN_C_BEGIN

/* Depth code of palette-free 8-bit grey. */
enum { GRAY8 = 0 };

/* cvtRow flags. The two grey bits are derived from the orders by cvtRow;
 * the caller sets at most one window bit. Bits above these pass unchanged. */
enum {
  CVT_SRC_GRAY = 0x1,   /* source pixels are grey levels (srcOrder 2) */
  CVT_DST_GRAY = 0x2,   /* destination pixels are grey levels (dstOrder 2) */
  CVT_SRC_WINDOW = 0x4, /* source grey values live in bits lowBit..highBit */
  CVT_DST_WINDOW = 0x8  /* destination grey values go into bits lowBit..highBit */
};

/* Converts `count` pixels of `row` from (srcBits, srcOrder) to (dstBits,
 * dstOrder) in place; the row must hold count pixels of the wider format.
 * lowBit/highBit name the window of the grey side whose window flag is set
 * (negative lowBit: 0, negative highBit: depth - 1). SUCCESS, or
 * ERR_INV_PARAM for every rejected call (the row is then untouched). */
int32_t cvtRow(void* row, int32_t count, int32_t srcBits, int32_t dstBits, int32_t srcOrder, int32_t dstOrder,
               const ColorEntry* srcColors, const ColorEntry* dstColors, uint32_t flags, int32_t lowBit,
               int32_t highBit);

/* The built-in palette of 2^bits entries for bits 1..8, or null:
 *   1  black, white
 *   2  greys 0, 85, 170, 255
 *   3  blue 255 if bit 0 of the index, green if bit 1, red if bit 2
 *   4  the 16 colours (black, the eight darks at 128, silver 192, the
 *      seven brights at 255)
 *   5  blue 2 levels (bit 0), green 4 (bits 1..2), red 4 (bits 3..4)
 *   6  blue, green, red 4 levels each (bits 0..1, 2..3, 4..5)
 *   7  blue 4 levels (bits 0..1), green 8 (bits 2..4), red 4 (bits 5..6)
 *   8  blue 4 levels (bits 0..1), green 8 (bits 2..4), red 8 (bits 5..7)
 * Two levels are 0, 255; four are 0, 85, 170, 255; eight are round(k*255/7). */
const ColorEntry* defaultPalette(int32_t bits);

/* RGB555: three 5-bit channels of a 16-bit word. */
enum { RGB555_LOW_SHIFT = 0, RGB555_MIDDLE_SHIFT = 5, RGB555_HIGH_SHIFT = 10, RGB555_CHANNEL = 0x1F };

/* A 5-bit channel widened to 8 bits (31 -> 255, 16 -> 132). */
static inline uint32_t rgb555Widen(uint32_t channel5) { return (channel5 << 3) | (channel5 >> 2); }

PNTG_EXTERN_C_END

#endif
