// The rows of an image handed to a writer one at a time, for an image that
// is not held whole as pixels: rows still being made (dithered as they are
// written), or held in a library bitmap. A large result then never sits in
// memory twice.
#pragma once

#include <cstdint>
#include <string>

namespace pntg::tool {

class ImageRows {
 public:
  virtual ~ImageRows() = default;
  // Row y in the layout of the image being written, valid until the next
  // call; null when it cannot be had, with the reason in *error. A writer
  // asks for the rows top to bottom, each once, except that it reads an
  // Rgb48 image's rows twice over: first to learn whether every pixel is
  // grey.
  virtual const uint8_t* row(int32_t y, std::string* error) = 0;
  // Every row as one block of memory, row y at y x the image's stride, when
  // the image is held whole; null when the rows are had one at a time.
  virtual const uint8_t* block() { return nullptr; }
};

}  // namespace pntg::tool
