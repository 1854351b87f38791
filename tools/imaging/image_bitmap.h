// An input image as a bitmap of the library, at the image's own depth:
//   bilevel   1 bit, palette white (0) and black (1), as MacPaint has it
//   grey 8    8 bits, a rising grey ramp of 256 entries
//   indexed 8 8 bits, the image's palette
//   RGB 24/48 24 or 48 bits, blue, green, red (8 or 16-bit little-endian channels)
// Rows run top first (orientation 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_rows.h"
#include "pntg/bitmap_desc.h"

namespace pntg::tool {

// SUCCESS with `bitmap` allocated (the caller frees it with bmpFree), or the
// failing status with nothing allocated.
int32_t bitmapFromImage(const Image& image, BitmapDesc* bitmap);
// As above for an image that is not needed afterwards (it is left empty):
// the bitmap takes the image's pixel memory as its storage where the rows
// are as long as the bitmap's (colour channels are swapped where they are),
// and is otherwise copied, the rows' memory given back as they move; either
// way a large image is not held twice.
int32_t bitmapFromImage(Image&& image, BitmapDesc* bitmap);

// The rows of a bitmap made by bitmapFromImage (and resized since), read
// one at a time in `layout`, the layout it was made from, so that a writer
// takes them from the bitmap without an image copy of it. An indexed image
// takes the bitmap's palette. Throws std::bad_alloc when its two row
// buffers cannot be had.
class BitmapRows : public ImageRows {
 public:
  BitmapRows(BitmapDesc* bitmap, PixelLayout layout);
  // The image's size, layout, stride and palette, without pixels.
  const Image& shape() const { return shape_; }
  const uint8_t* row(int32_t y, std::string* error) override;
  // The status of a row read that failed; SUCCESS while none has.
  int32_t status() const { return status_; }

 private:
  BitmapDesc* bitmap_;
  Image shape_;
  std::vector<uint8_t> read_, row_;  // a row as the bitmap holds it, and in the image's layout
  int32_t status_ = SUCCESS;
};

// An indexed image as red, green and blue, for work that would otherwise
// blend indexes (smoothing) and map the result back to the palette.
void expandIndexed(Image* image);
// Rows first to first + count - 1 of an indexed image as an RGB image.
Image expandIndexedRows(const Image& image, int32_t first, int32_t count);

}  // namespace pntg::tool
