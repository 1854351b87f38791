// The MacPaint file layout.
//
//   [MacBinary header, 128 bytes]  optional; "PNTG" at 65 marks it
//   MacPaint header, 512 bytes     version (big-endian 32-bit) then patterns
//   image data                     720 PackBits rows, top row first, each
//                                  unpacking to 72 bytes (576 pixels, MSB
//                                  leftmost, 1 = black)
#pragma once

#include <cstdint>

namespace macpaint {

constexpr int32_t kWidth = 576;
constexpr int32_t kHeight = 720;
constexpr int32_t kRowBytes = kWidth / 8;  // 72
constexpr int32_t kBitsPerPixel = 1;
constexpr int32_t kFormatNumber = 51;
constexpr char kCompressionName[] = "Run Length";

constexpr int32_t kMacBinaryHeaderBytes = 128;
constexpr int32_t kMacPaintHeaderBytes = 512;
constexpr int32_t kBareDataOffset = kMacPaintHeaderBytes;                             // 512
constexpr int32_t kMacBinaryDataOffset = kMacBinaryHeaderBytes + kMacPaintHeaderBytes;  // 640

// MacBinary header fields.
constexpr int32_t kNameLengthOffset = 1;
constexpr int32_t kNameOffset = 2;
constexpr int32_t kNameMaxLength = 63;
constexpr int32_t kFileTypeOffset = 65;
constexpr int32_t kCreatorOffset = 69;
constexpr char kFileType[4] = {'P', 'N', 'T', 'G'};
constexpr char kCreator[4] = {'M', 'P', 'N', 'T'};

// Version words of a bare MacPaint header.
constexpr uint8_t kVersion0[4] = {0, 0, 0, 0};
constexpr uint8_t kVersion2[4] = {0, 0, 0, 2};

// Sizes of the image and of its packed form. Every packet yields at least
// one byte for at most two bytes of input (a one-byte literal is two bytes),
// so a row whose packets add up to 72 bytes packs to at most 144 bytes, and
// the largest well-formed file is a MacBinary file of such rows.
constexpr int32_t kImageBytes = kRowBytes * kHeight;                                 // 51840
constexpr int32_t kMaxPackedRowBytes = 2 * kRowBytes;                                // 144
constexpr int32_t kMaxFileBytes = kMacBinaryDataOffset + kMaxPackedRowBytes * kHeight;  // 104320

}  // namespace macpaint
