// Rows of a bitmap at any of its depths to 1 bit per pixel, 1 = black, as
// the save callbacks hand them to the module. A pixel is black when its
// luminance (5 green + 2 red + blue) / 8 is below 128: a plain threshold,
// the place where dithering can take over.
#pragma once

#include <array>
#include <cstdint>

#include "pntg/bitmap_desc.h"

namespace pntgtool {

class MonoRowConverter {
 public:
  // Learns the depth, colour order and palette of `bitmap`. False for a
  // depth it cannot convert (12 bits, 16-bit colour).
  bool prepare(const BitmapDesc* bitmap);
  // Converts `width` pixels of `source` into (width + 7) / 8 bytes of `out`.
  void convert(const uint8_t* source, int32_t width, uint8_t* out) const;
  // True when rows are already 1 bit per pixel with 1 = black: conversion
  // is a copy.
  bool isCopy() const { return bitsPerPixel_ == 1 && byteBits_[0] == 0 && byteBits_[0xFF] == 0xFF && byteBits_[0x80] == 0x80; }

 private:
  int32_t bitsPerPixel_ = 0;
  int32_t pixelOrder_ = 0;
  std::array<bool, 256> blackIndex_{};  // palette depths: index -> black
  // Depths 1, 2, 4 and 8: a source byte -> the black bits of its pixels.
  std::array<uint8_t, 256> byteBits_{};
  bool byteWise_ = false;
};

}  // namespace pntgtool
