// Fuzz input as the file the tool reads: once as a stream of unknown length
// (a pipe, as fmemopen gives) and once as a file of known length (a memfd),
// so that both ways a reader sizes its buffers are taken. An image that is
// read must be whole and consistent; anything else aborts.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/image_read.h"

namespace pntg::fuzz {

// The bytes as an open file of known length, positioned at its start; null
// when the system cannot make one.
inline std::FILE* knownLengthFile(const uint8_t* data, size_t size) {
  int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

inline void checkImage(const pntg::tool::Image& image) {
  using pntg::tool::PixelLayout;
  const uint32_t bytesPerPixel = image.layout == PixelLayout::Rgb48 ? 6 : image.layout == PixelLayout::Rgb24 ? 3 : 1;
  const uint32_t stride =
      image.layout == PixelLayout::Bilevel ? (uint32_t(image.width) + 7) / 8 : uint32_t(image.width) * bytesPerPixel;
  if (image.width <= 0 || image.height <= 0 || image.stride != stride ||
      image.pixels.size() != size_t(stride) * size_t(image.height) ||
      (image.layout == PixelLayout::Indexed8 && image.palette.size() != 256)) {
    std::abort();
  }
}

// Opens the bytes each way and calls read(stream, &image, &error) on each;
// an image read must be whole and consistent (then use(image) is called),
// and a failed read must say why.
template <typename Read, typename Use>
void readEachWayWith(const uint8_t* data, size_t size, Read read, Use use) {
  std::FILE* streams[2] = {size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : nullptr,
                           knownLengthFile(data, size)};
  for (std::FILE* stream : streams) {
    if (!stream) continue;
    pntg::tool::Image image;
    std::string error;
    if (read(stream, &image, &error)) {
      checkImage(image);
      use(image);
    } else if (error.empty()) {
      std::abort();
    }
    std::fclose(stream);
  }
}

// Calls use(image) for each way the bytes are read as an image by the
// tool's reader of every format.
template <typename Use>
void readEachWay(const uint8_t* data, size_t size, Use use) {
  readEachWayWith(
      data, size,
      [](std::FILE* stream, pntg::tool::Image* image, std::string* error) {
        return pntg::tool::readImageStream(stream, image, error);
      },
      use);
}

}  // namespace pntg::fuzz
