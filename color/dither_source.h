// Source pixels of a dither state read as 8-bit red, green, blue, or as
// their red alone.
#ifndef PNTG_COLOR_DITHER_SOURCE_H
#define PNTG_COLOR_DITHER_SOURCE_H

#include <cstdint>

#include "pntg/bitmap_desc.h"
#include "pntg/dither.h"

namespace pntg::color {

struct DitherSource {
  int32_t bits;               // 1..8, 12, 16, 24, 32, 48 or 64
  bool gray;                  // 12 bits, or 16 bits in grey order
  bool bgr;                   // colour pixels: blue first (pixelOrder 1)
  const ColorEntry* palette;  // index pixels: the state's source palette
  const ColorEntry* lut;      // grey pixels: the descriptor's grey lookup table in force, or null
  uint32_t grayShift, grayMask;
  bool redsAsIndexes;  // 8-bit index pixels whose palette's every red is its index (a grey ramp)
};

// The source format of desc's rows for state s.
DitherSource ditherSourceOf(const BitmapDesc& desc, const DitherState& s);

// Pixels start .. start + n - 1 of `row` as n (red, green, blue) triples.
//   index pixels      the entry of the source palette
//   grey pixels       v = (pixel >> shift) & mask: the entry v of the grey
//                     lookup table, or the level v * 255 / mask
//   16 bits, colour   RGB555, channels widened to 8 bits
//   24, 32 bits       bytes 0..2 (blue first in order 1, red first otherwise)
//   48, 64 bits       the high bytes of the first three channels
void readRgb(const DitherSource& format, const uint8_t* row, uint32_t start, uint32_t n, uint8_t* rgb);

// The same pixels as n reds: the whole of each pixel when the source is grey.
void readReds(const DitherSource& format, const uint8_t* row, uint32_t start, uint32_t n, uint8_t* reds);

}  // namespace pntg::color

#endif
