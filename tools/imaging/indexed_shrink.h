// Shrinking an indexed image with the library's smoothing resizes without
// holding its colours at the image's size. Smoothing blends colours, not
// indexes, so an indexed image is resized as red, green and blue; expanded
// whole, a large one would take three times its own memory besides itself.
// When neither side grows, each target row of a box average depends only
// on the band of source rows it covers: the band is expanded and resized to
// that one row, which is the row a resize of the whole expanded image
// gives.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "imaging/resize_method.h"
#include "pntg/bitmap_desc.h"

namespace pntg::tool {

// `image` (indexed) resized to width x height, neither larger than its
// own, by `method` (one that smooths) into a new 24-bit bitmap, as
// bitmapFromImage of the expanded image resized would make it. Progress goes
// to the thread's status callback, whose stop value ends the resize.
// SUCCESS with `bitmap` allocated, or the failing status with nothing
// allocated.
int32_t shrinkIndexed(const Image& image, int32_t width, int32_t height, ResizeMethod method, BitmapDesc* bitmap);

}  // namespace pntg::tool
