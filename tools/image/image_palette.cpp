/*
 * Walks every pixel until done or refused, a hash set telling new colours from repeats while the
 * vector keeps their order.
 */
#include "image/image_palette.h"

#include <unordered_set>

namespace pntg::tool {

bool paletteOfImage(const Image& image, std::vector<PaletteColor>* palette, std::string* error) {
  constexpr size_t kMaxColors = 256;
  std::unordered_set<uint32_t> seen;
  palette->clear();
  const uint8_t* row = image.pixels.data();
  for (int32_t y = 0; y < image.height; ++y, row += image.stride) {
    for (int32_t x = 0; x < image.width; ++x) {
      const PaletteColor c = colorAt(image, row, x);
      if (!seen.insert(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue).second) continue;
      // Reached only by a new colour: exactly 256 pass, and the 257th ends the scan with the first
      // 256 left in *palette.
      if (palette->size() == kMaxColors) {
        *error = "has more than 256 colours, too many for a palette";
        return false;
      }
      palette->push_back(c);
    }
  }
  return true;
}

}  // namespace pntg::tool
