// The memory of an image's rows given back to the system as a consumer
// finishes with them, top to bottom, so that a large image being turned
// into something else (a bitmap, dithered rows) is not held whole beside
// its result.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace pntg::tool {

class ConsumedRows {
 public:
  // The image's pixels must not move or be read again behind the consumer.
  explicit ConsumedRows(Image& image);
  // Rows 0 to rows - 1 will never be read again. Their pages go back to the
  // system once about a megabyte has gathered (and at the last row); they
  // then read as zeros. The allocator's records lie outside the pixels, so
  // only pages wholly inside them are given back.
  void upTo(int32_t rows);

 private:
  uint8_t* pixels_;
  uint32_t stride_;
  int32_t height_;
  uintptr_t pageSize_;
  uintptr_t released_;  // the end of the pages given back so far, on a page boundary
};

}  // namespace pntg::tool
