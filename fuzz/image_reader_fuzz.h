// The body of every image reader's fuzz target: any bytes as a whole file
// given to one reader. A reader must either fail with a message or give an
// image whose pixels fill its rows, and never read outside the bytes
// (AddressSanitizer watches) nor allocate beyond the image limit.
#pragma once

#include <cstdlib>

#include "tools/image_readers.h"

namespace pntgfuzz {

inline int fuzzImageReader(const pntgtool::ImageReader& reader, const uint8_t* data, size_t size) {
  const pntgtool::Bytes bytes(data, size);
  if (!reader.recognises(bytes)) return 0;
  pntgtool::Image image;
  std::string error;
  if (!reader.read(bytes, &image, &error, nullptr)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.stride) * size_t(image.height))
    std::abort();
  if (image.layout == pntgtool::PixelLayout::Indexed8 && image.palette.size() < 256) std::abort();
  return 0;
}

}  // namespace pntgfuzz
