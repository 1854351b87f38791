// Rows of a bitmap at any of its depths to 1 bit per pixel, 1 = black, as
// the save callbacks hand them to the module: dithered to black and white
// by the library's dither state with the chosen method (DITHER_NONE is the
// plain threshold: black where the luminance is below 128).
#pragma once

#include <cstdint>

#include "pntg/bitmap_desc.h"
#include "tools/row_dither.h"

namespace pntgtool {

class MonoRowConverter {
 public:
  explicit MonoRowConverter(int32_t ditherMethod) : method_(ditherMethod) {}
  // False for a bitmap whose depth cannot be converted.
  static bool canConvert(const BitmapDesc* bitmap);
  // Converts the next row `source` of `bitmap` (its width, depth, colour
  // order, palette and grey settings) into (width + 7) / 8 bytes of `out`.
  // Rows go top to bottom and errors carry from row to row; a bitmap of
  // another width or depth starts afresh. SUCCESS or the failing status.
  int32_t convert(const BitmapDesc* bitmap, const uint8_t* source, uint8_t* out);

 private:
  int32_t method_;
  RowDitherer ditherer_;
  int32_t bitsPerPixel_ = 0;
};

}  // namespace pntgtool
