// Rows of a bitmap at any of its depths to 1 bit per pixel, 1 = black, as
// the save callbacks hand them to the module: dithered to black and white
// by the library's dither state with the chosen method (DITHER_NONE is the
// plain threshold: black where the luminance is below 128).
#pragma once

#include <cstdint>

#include "imaging/dither_method.h"
#include "imaging/row_dither.h"
#include "imaging/tone.h"
#include "pntg/bitmap_desc.h"

namespace pntg::tool {

// How grey and colour rows become black and white.
struct MonoStyle {
  DitherMethod ditherMethod;
  Tone tone;
};

class MonoRowConverter {
 public:
  explicit MonoRowConverter(const MonoStyle& style) : style_(style) {}
  // Learns whether rows of `bitmap` can be converted and whether they are
  // already black and white with 1 = black. False for a depth it cannot
  // convert.
  bool prepare(const BitmapDesc* bitmap);
  // True when rows are 1 bit per pixel, 0 white and 1 black: conversion is a
  // copy whatever the method, since black and white dither to themselves.
  bool isCopy() const { return copy_; }
  // Converts the next row `source` of `bitmap` (its width, depth, colour
  // order, palette and grey settings) into (width + 7) / 8 bytes of `out`.
  // Rows go top to bottom and errors carry from row to row; a bitmap of
  // another width or depth starts afresh. SUCCESS or the failing status.
  int32_t convert(const BitmapDesc* bitmap, const uint8_t* source, uint8_t* out);

 private:
  MonoStyle style_;
  bool copy_ = false;
  RowDitherer ditherer_;
  int32_t bitsPerPixel_ = 0;
};

}  // namespace pntg::tool
