// The readers of the image formats the tool takes in, one a file
// (read_*.cpp), behind one shape: each tells its format by the first bytes,
// reads a whole file held in memory into an Image, and tells from a header
// how many bytes the pixels will take. readImage (image_read.cpp) picks the
// reader by content; it reads PNG and PBM, PGM and PPM itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/image.h"
#include "tools/image_read.h"

namespace pntgtool {

using Bytes = std::span<const uint8_t>;

struct ImageReader {
  const char* label;  // "PNG", for messages
  // Whether the bytes start like a file of this format.
  bool (*recognises)(Bytes start);
  // Reads the whole file; false with a message in *error. The listener,
  // when given, is told of the rows as they are read (RowListener).
  bool (*read)(Bytes file, Image* image, std::string* error, const RowListener* listener);
  // The bytes of the pixels once read, from the first bytes of the file;
  // 0 when they do not tell.
  uint64_t (*pixelBytes)(Bytes start);
};

extern const ImageReader kJpegReader;
extern const ImageReader kGifReader;
extern const ImageReader kTiffReader;
extern const ImageReader kWebpReader;
extern const ImageReader kBmpReader;
extern const ImageReader kPamReader;

// Announces an image that was read whole to a listener.
void announceWhole(const Image& image, const RowListener& listener);

// Big- and little-endian numbers at p.
inline uint32_t bigEndian16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
inline uint32_t bigEndian32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
inline uint32_t littleEndian16(const uint8_t* p) { return uint32_t{p[1]} << 8 | p[0]; }
inline uint32_t littleEndian32(const uint8_t* p) { return uint32_t{p[3]} << 24 | p[2] << 16 | p[1] << 8 | p[0]; }

}  // namespace pntgtool
