// The MacPaint file layout, shared by the probe, the loader and the saver.
//
//   [MacBinary header, 128 bytes]   optional on reading, always written;
//                                   file type "PNTG" at offset 65 marks it
//   MacPaint header, 512 bytes      version (big-endian 32-bit) at its start:
//                                   2, or 0 with an empty header; then fill
//                                   patterns and reserved space
//   720 rows                        576 pixels each, 1 bit a pixel, most
//                                   significant bit leftmost, 1 = black;
//                                   each row PackBits-packed on its own
//
// Image data thus starts at 640 behind a MacBinary header, else at 512.
#pragma once

#include <cstdint>

namespace pntg::macpaint {

// MacBinary header.
constexpr uint32_t kMacBinaryHeaderBytes = 128;
constexpr uint32_t kMacBinaryNameLengthOffset = 1;
constexpr uint32_t kMacBinaryNameOffset = 2;
constexpr uint32_t kMacBinaryMaxNameBytes = 63;
constexpr uint32_t kMacBinaryTypeOffset = 65;
constexpr uint32_t kMacBinaryCreatorOffset = 69;
constexpr char kFileType[4] = {'P', 'N', 'T', 'G'};
constexpr char kCreator[4] = {'M', 'P', 'N', 'T'};

// MacPaint header.
constexpr uint32_t kHeaderBytes = 512;
constexpr uint32_t kVersionBytes = 4;
constexpr uint8_t kVersion0[kVersionBytes] = {0, 0, 0, 0};
constexpr uint8_t kVersion2[kVersionBytes] = {0, 0, 0, 2};

// Where the packed rows start.
constexpr uint32_t kBareImageOffset = kHeaderBytes;                              // 512
constexpr uint32_t kMacBinaryImageOffset = kMacBinaryHeaderBytes + kHeaderBytes;  // 640

// The image.
constexpr int32_t kWidth = 576;
constexpr int32_t kHeight = 720;
constexpr uint32_t kRowBytes = kWidth / 8;            // 72
constexpr uint32_t kImageBytes = kRowBytes * kHeight;  // 51840 unpacked

// The largest packed row whose packets add up to 72 bytes: every packet
// yields at least one byte for at most two bytes of input (a one-byte
// literal is two bytes), so 72 one-byte literals, 144 bytes. The largest
// well-formed file is a MacBinary file of such rows.
constexpr uint32_t kMaxPackedRowBytes = 2 * kRowBytes;                                 // 144
constexpr uint32_t kMaxFileBytes = kMacBinaryImageOffset + kMaxPackedRowBytes * kHeight;  // 104320

// True when `data` (at least kMacBinaryTypeOffset + 4 bytes) holds a
// MacBinary header of a MacPaint file.
inline bool hasMacBinaryType(const uint8_t* data) {
  for (uint32_t i = 0; i < sizeof kFileType; ++i) {
    if (data[kMacBinaryTypeOffset + i] != static_cast<uint8_t>(kFileType[i])) return false;
  }
  return true;
}

// True when the first four bytes of `data` are the given version.
inline bool hasVersion(const uint8_t* data, const uint8_t (&version)[kVersionBytes]) {
  for (uint32_t i = 0; i < kVersionBytes; ++i) {
    if (data[i] != version[i]) return false;
  }
  return true;
}

}  // namespace pntg::macpaint
