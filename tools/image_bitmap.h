// An input image as a bitmap of the library, at the image's own depth:
//   bilevel   1 bit, palette white (0) and black (1), as MacPaint has it
//   grey 8    8 bits, a rising grey ramp of 256 entries
//   indexed 8 8 bits, the image's palette
//   RGB 24/48 24 or 48 bits, blue, green, red (8 or 16-bit little-endian channels)
// Rows run top first (orientation 0).
#pragma once

#include "pntg/bitmap_desc.h"
#include "image.h"

namespace pntg::tool {

// SUCCESS with `bitmap` allocated (the caller frees it with bmpFree), or the
// failing status with nothing allocated.
int32_t bitmapFromImage(const Image& image, BitmapDesc* bitmap);
// As above for an image that is not needed afterwards (it is left empty):
// its rows' memory is given back as they move, so that a large image is not
// held twice.
int32_t bitmapFromImage(Image&& image, BitmapDesc* bitmap);

// The pixels of a bitmap made by bitmapFromImage (and resized since) as an
// image of `layout`, the layout it was made from; an indexed image takes the
// bitmap's palette. SUCCESS, ERR_NOMEM when the image cannot be held, or
// the status of a failed row read.
int32_t imageFromBitmap(BitmapDesc* bitmap, PixelLayout layout, Image* image);

// An indexed image as red, green and blue, for work that would otherwise
// blend indexes (smoothing) and map the result back to the palette.
void expandIndexed(Image* image);

}  // namespace pntg::tool
