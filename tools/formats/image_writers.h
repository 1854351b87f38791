// The writers of the image formats, one file a format or family
// (write_*.cpp), each an ImageWriter (formats/file_formats.h) entered in the
// table of formats, and what they share: the words of a failed write and the
// test for 16-bit grey.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "formats/file_formats.h"

namespace pntg::tool {

bool writePng(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions& options, std::string* error);
bool writePbm(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions& options, std::string* error);
bool writePgm(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions& options, std::string* error);
bool writePpm(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions& options, std::string* error);
bool writePnm(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions& options, std::string* error);

// What a failed write of the stream says, with the system's reason.
inline std::string writeFailure() { return std::string("write failed: ") + std::strerror(errno); }

// Whether the image is 16-bit colour whose every pixel is grey: how 16-bit
// grey input is held, and written back as 16-bit grey. False with a message
// in *error when a row cannot be had.
inline bool findGray48(const Image& image, ImageRows& rows, bool* gray48, std::string* error) {
  *gray48 = image.layout == PixelLayout::Rgb48;
  for (int32_t y = 0; y < image.height && *gray48; ++y) {
    const uint8_t* row = rows.row(y, error);
    if (!row) return false;
    for (int32_t x = 0; x < image.width && *gray48; ++x, row += 6)
      *gray48 = std::memcmp(row, row + 2, 2) == 0 && std::memcmp(row, row + 4, 2) == 0;
  }
  return true;
}

}  // namespace pntg::tool
