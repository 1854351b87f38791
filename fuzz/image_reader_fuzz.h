// The body of the fuzz target of one image reader: any bytes that the reader
// recognises as its format, given to it as a stream of unknown length and as
// a file of known length (tool_input.h). It must fail with a message or give
// a whole, consistent image, never read outside the bytes (AddressSanitizer
// watches) nor allocate beyond the image limit.
#pragma once

#include "fuzz/tool_input.h"
#include "tools/image_readers.h"

namespace pntg::fuzz {

inline int fuzzImageReader(const pntg::tool::ImageReader& reader, const uint8_t* data, size_t size) {
  if (size == 0 || !reader.recognises(pntg::tool::Bytes(data, size))) return 0;
  std::FILE* streams[2] = {fmemopen(const_cast<uint8_t*>(data), size, "rb"), knownLengthFile(data, size)};
  for (std::FILE* stream : streams) {
    if (!stream) continue;
    pntg::tool::Image image;
    std::string error;
    bool read;
    {
      pntg::tool::InputBytes in(stream);
      read = reader.read(in, &image, &error, nullptr);
    }
    if (read) checkImage(image);
    else if (error.empty()) std::abort();
    std::fclose(stream);
  }
  return 0;
}

}  // namespace pntg::fuzz
