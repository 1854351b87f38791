// The body of the fuzz target of one image reader: any bytes that the reader
// recognises as its format, given to it as a stream of unknown length and as
// a file of known length (tool_input.h). It must fail with a message or give
// a whole, consistent image, never read outside the bytes (AddressSanitizer
// watches) nor allocate beyond the image limit. A reader that can decode at a
// fraction of the size is also asked for a quarter of the image's sides,
// which it delivers no smaller than that.
#pragma once

#include <algorithm>

#include "formats/image_readers.h"
#include "fuzz/tool_input.h"

namespace pntg::fuzz {

inline int fuzzImageReader(const pntg::tool::ImageReader& reader, const uint8_t* data, size_t size) {
  if (size == 0 || !reader.recognises(pntg::tool::Bytes(data, size))) return 0;
  readEachWayWith(
      data, size,
      [&reader](std::FILE* stream, pntg::tool::Image* image, std::string* error) {
        pntg::tool::InputBytes in(stream);
        return reader.read(in, image, error, nullptr);
      },
      [](const pntg::tool::Image&) {});
  if (!reader.readReduced) return 0;
  pntg::tool::ImageSize target, inFile;
  readEachWayWith(
      data, size,
      [&](std::FILE* stream, pntg::tool::Image* image, std::string* error) {
        pntg::tool::InputBytes in(stream);
        pntg::tool::Reduction reduction;
        reduction.target = [&target](int32_t width, int32_t height) {
          target = {std::max(1, width / 4), std::max(1, height / 4)};
          return target;
        };
        const bool read = reader.readReduced(in, image, error, nullptr, &reduction);
        inFile = pntg::tool::sizeInFile(*image, reduction);
        return read;
      },
      [&](const pntg::tool::Image& image) {
        if (image.width < target.width || image.height < target.height || image.width > inFile.width ||
            image.height > inFile.height)
          std::abort();
      });
  return 0;
}

}  // namespace pntg::fuzz
