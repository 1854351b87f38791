// A plain model of the smoothing resizes, written from their formulas: every
// target sample computed on its own (sums and divisions per pixel, spline
// values evaluated directly), rows converted with the same row-conversion
// and dither calls the library makes. The optimised kernels must agree with
// it byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include "pntg/bitmap_desc.h"

namespace pntg::test {

enum class Smoothing { Resample, Spline };

using PixelRows = std::vector<std::vector<uint8_t>>;

// The rows of a bitmap, each cut to the bytes that hold its pixels.
PixelRows pixelRows(BitmapDesc* bitmap);

// What resizing `source` to width x height with `method` must give.
PixelRows modelResize(BitmapDesc* source, int32_t width, int32_t height, Smoothing method);

// One axis of the resampling resize on a line of samples: box averages when
// it shrinks, segments of linear ramps when it grows.
std::vector<int64_t> modelResampleLine(const std::vector<int64_t>& line, int32_t target);

}  // namespace pntg::test
