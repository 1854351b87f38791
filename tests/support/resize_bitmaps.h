// Bitmaps for the resize tests: every depth and colour order with random or
// chosen pixels, and the checks that a failed resize left a bitmap as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "pntg/bitmap_desc.h"
#include "pntg/palette.h"

namespace pntg::test {

// A source kind: depth, colour order and palette.
struct BitmapKind {
  const char* name;
  int32_t bitsPerPixel;
  int32_t pixelOrder;
  enum Palette { None, Random, GrayRamp, BlackWhite } palette;
  int32_t grayLowBit = -1, grayHighBit = -1;  // -1: bmpInit's
};

// Every working format of the smoothing resizes, and the palettes that
// decide between conversion and dithering.
extern const std::vector<BitmapKind> kEveryWorkingFormat;

// A bitmap of the kind with random bytes in every row (fixed seed), in
// storage of the bmpAlloc mode given.
BitmapDesc randomBitmap(const BitmapKind& kind, int32_t width, int32_t height, uint32_t seed, uint32_t allocMode = 1);

// A bitmap whose rows are `rows` (bytesPerLine bytes or fewer each).
BitmapDesc bitmapWithRows(int32_t width, int32_t bitsPerPixel, const std::vector<std::vector<uint8_t>>& rows);

// Every row of a bitmap, whole.
std::vector<uint8_t> contents(BitmapDesc* bitmap);

// The descriptor as the caller sees it: every field but the row cache.
bool sameDescriptor(BitmapDesc a, BitmapDesc b);

using ResizeFunction = int32_t (*)(BitmapDesc* bitmap, int32_t width, int32_t height);

// Steps an allocation failure through every allocation of a resize from
// width x height to toWidth x toHeight; each must give ERR_NOMEM and leave
// the bitmap as it was (gtest failures otherwise). Returns how many of the
// failures came after rows had been written.
int32_t failEveryAllocation(ResizeFunction resize, const BitmapKind& kind, int32_t width, int32_t height,
                            int32_t toWidth, int32_t toHeight, uint32_t allocMode = 1);

}  // namespace pntg::test
