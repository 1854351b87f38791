// The readers of the image formats the tool takes in, one a file
// (read_*.cpp), behind one shape: each tells its format by the first bytes,
// reads an input into an Image, and tells from a header how many bytes the
// pixels will take. readImage (image_read.cpp) picks the reader by content
// through the table of formats (file_formats.cpp).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "formats/image_read.h"
#include "image/image.h"
#include "io/byte_order.h"
#include "io/input_bytes.h"

namespace pntg::tool {

using Bytes = std::span<const uint8_t>;

// How many first bytes a reader is shown to recognise its format and, for
// the formats whose header is there, to tell the image's size.
constexpr size_t kHeaderBytes = 4096;

struct ImageReader {
  // Whether the first bytes (up to kHeaderBytes) start a file of this format.
  bool (*recognises)(Bytes start);
  // Reads the image from the start of the input; false with a message in
  // *error. The listener, when given, is told of the rows as they are read
  // (RowListener).
  bool (*read)(InputBytes& in, Image* image, std::string* error, const RowListener* listener);
  // The bytes the pixels will take once read, from the header alone; 0 when
  // it does not tell.
  uint64_t (*pixelBytes)(InputBytes& in);
  // As read, for a format that can decode at a fraction of the size: the
  // image may come out smaller, as Reduction (image_read.h) says; null for
  // the others.
  bool (*readReduced)(InputBytes& in, Image* image, std::string* error, const RowListener* listener,
                      Reduction* reduction) = nullptr;
};

// The readers, each entered in the table of formats.
extern const ImageReader kPngReader;
extern const ImageReader kPnmReader;  // PBM, PGM and PPM
extern const ImageReader kPamReader;
extern const ImageReader kJpegReader;
extern const ImageReader kGifReader;
extern const ImageReader kTiffReader;
extern const ImageReader kWebpReader;
extern const ImageReader kBmpReader;

// Readers that hand rows on while they decode announce them every this
// many, so that a consumer neither waits long nor wakes for every row.
constexpr int32_t kRowsPerAnnouncement = 16;

// Announces an image that was read whole to a listener.
void announceWhole(const Image& image, const RowListener& listener);

// The largest input taken whole by the readers whose libraries need the
// file in memory: more than any image within the pixel limit is stored in.
constexpr uint64_t kMaxInputBytes = kMaxPixelBytes + (16u << 20);

// Reads the whole input into *bytes; false with a message when it fails or
// is larger than kMaxInputBytes (said from its length when that is known,
// before anything is read).
bool readWholeInput(InputBytes& in, std::vector<uint8_t>* bytes, std::string* error);

// A reader over the whole file in memory, for the formats whose libraries
// work on memory (random access, or no incremental interface).
template <bool (*decode)(Bytes file, Image* image, std::string* error, const RowListener* listener)>
bool readWholeFile(InputBytes& in, Image* image, std::string* error, const RowListener* listener) {
  std::vector<uint8_t> bytes;
  return readWholeInput(in, &bytes, error) && decode(bytes, image, error, listener);
}

// What a header claims against the data there is to hold it, the one check
// of every reader before it allocates anything of the image's size, so that
// a header over almost no data costs neither time nor memory: `dataBytes`
// of a format that codes at most `mostPerByte` units (pixels, bytes of
// rows, blocks: the format's own) in a byte cannot hold more than their
// product. True, with "damaged FORMAT: the file is too short for its
// image" in *error, when `claimed` units are more than that.
bool refuseShortData(const char* format, uint64_t claimed, uint64_t dataBytes, uint64_t mostPerByte,
                     std::string* error);

// The most a deflate stream (PNG, TIFF) expands: 258 bytes from 2 bits, a
// little over 1032 to 1.
constexpr uint64_t kMaxDeflateRatio = 1033;

// The first bytes of the input, without reading past them.
Bytes headerBytes(InputBytes& in);

// pixelBytes of a reader that tells the size from the first bytes alone.
template <uint64_t (*fromHeader)(Bytes start)>
uint64_t pixelBytesFromHeader(InputBytes& in) {
  return fromHeader(headerBytes(in));
}

// Stores a pixel's red, green and blue samples at out: three 16-bit
// numbers in native order when `wide`, else the first `bytes` (3 for
// colour, 1 for grey) as bytes.
inline void storeSamples(uint8_t* out, const uint32_t* s, bool wide, uint32_t bytes) {
  if (wide) {
    const uint16_t v[3] = {uint16_t(s[0]), uint16_t(s[1]), uint16_t(s[2])};
    std::memcpy(out, v, 6);
  } else {
    for (uint32_t c = 0; c < bytes; ++c) out[c] = uint8_t(s[c]);
  }
}

}  // namespace pntg::tool
