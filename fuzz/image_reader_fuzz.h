// The body of the fuzz target of one image reader: any bytes that the reader
// recognises as its format, given to it as a stream of unknown length and as
// a file of known length (tool_input.h). It must fail with a message or give
// a whole, consistent image, never read outside the bytes (AddressSanitizer
// watches) nor allocate beyond the image limit.
#pragma once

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
  return 0;
}

}  // namespace pntg::fuzz
