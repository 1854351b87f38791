// The save callbacks' row converter: rows dithered to the 1-bit default
// palette (0 black, 1 white), then inverted to MacPaint's 1 = black.
#include "macpaint/mono_row.h"

#include <cstring>
#include <vector>

#include "pntg/convert.h"
#include "pntg/palette.h"

namespace pntg::tool {

// Decides once per save whether rows can be copied; false for an unsupported depth, which
// prepareSave reports as ERR_BAD_BPP.
bool MonoRowConverter::prepare(const BitmapDesc* bitmap) {
  const int32_t b = bitmap->bitsPerPixel;
  ColorEntry entries[2];
  // The indices are crossed because a copied row must already have 1 = black; a 1-bit bitmap in
  // default palette order goes through the ditherer instead.
  copy_ = b == 1 && bmpGetPalette(bitmap, 0, 2, entries) == SUCCESS &&
          std::memcmp(&entries[0], &defaultPalette(1)[1], 3) == 0 &&  // white
          std::memcmp(&entries[1], &defaultPalette(1)[0], 3) == 0;    // black
  return bmpDepthSupported(b) != 0;
}

int32_t MonoRowConverter::convert(const BitmapDesc* bitmap, const uint8_t* source, uint8_t* out) {
  const int32_t width = bitmap->width;
  const int32_t bytes = (width + 7) / 8;
  if (copy_) {
    std::memcpy(out, source, size_t(bytes));
  } else {
    // The width is checked on each row because the module may resize its bitmap after prepare.
    if (bitsPerPixel_ != bitmap->bitsPerPixel || ditherer_.width() != width) {
      const std::vector<ColorEntry> blackWhite(defaultPalette(1), defaultPalette(1) + 2);
      const int32_t r = ditherer_.start(*bitmap, width, style_.ditherMethod, blackWhite, 1, style_.tone);
      if (r != SUCCESS) return r;
      bitsPerPixel_ = bitmap->bitsPerPixel;
    }
    const int32_t r = ditherer_.row(source, out);
    if (r != SUCCESS) return r;
    // Inverting whole bytes also flips the unused bits of the last one, which the mask below
    // clears.
    for (int32_t i = 0; i < bytes; ++i) out[i] = uint8_t(~out[i]);
  }
  // For width 13, 0xFF00 >> 5 ends in 0xF8, keeping the top five bits of the second byte.
  if (width % 8) out[bytes - 1] &= uint8_t(0xFF00 >> (width % 8));  // the padding stays white
  return SUCCESS;
}

}  // namespace pntg::tool
