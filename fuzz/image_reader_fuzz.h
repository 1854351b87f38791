// The body of every image reader's fuzz target: any bytes as an input file
// given to one reader. A reader must either fail with a message or give an
// image whose pixels fill its rows, and never read outside the bytes
// (AddressSanitizer watches) nor allocate beyond the image limit.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "tools/image_readers.h"

namespace pntgfuzz {

inline int fuzzImageReader(const pntgtool::ImageReader& reader, const uint8_t* data, size_t size) {
  if (size == 0 || !reader.recognises(pntgtool::Bytes(data, size))) return 0;
  // The bytes as a file stream, as the tool's inputs are.
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  pntgtool::Image image;
  std::string error;
  bool read;
  {
    pntgtool::InputBytes in(file);
    read = reader.read(in, &image, &error, nullptr);
  }
  std::fclose(file);
  if (!read) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.stride) * size_t(image.height))
    std::abort();
  if (image.layout == pntgtool::PixelLayout::Indexed8 && image.palette.size() < 256) std::abort();
  return 0;
}

}  // namespace pntgfuzz
