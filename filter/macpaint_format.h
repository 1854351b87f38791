// The MacPaint file layout (drawn in pntg/macpaint.h), as the module's
// constants.
#pragma once

#include <cstdint>

#include "pntg/macpaint.h"

namespace pntg::macpaint {

constexpr int32_t kWidth = MACPAINT_WIDTH;
constexpr int32_t kHeight = MACPAINT_HEIGHT;
constexpr int32_t kRowBytes = MACPAINT_ROW_BYTES;  // 72
constexpr int32_t kBitsPerPixel = 1;
constexpr int32_t kFormatNumber = 51;
constexpr char kCompressionName[] = "Run Length";

constexpr int32_t kMacBinaryHeaderBytes = MACBINARY_HEADER_BYTES;
constexpr int32_t kMacPaintHeaderBytes = MACPAINT_HEADER_BYTES;
constexpr int32_t kBareDataOffset = kMacPaintHeaderBytes;                               // 512
constexpr int32_t kMacBinaryDataOffset = kMacBinaryHeaderBytes + kMacPaintHeaderBytes;  // 640

// Version words of a bare MacPaint header.
constexpr uint8_t kVersion2[4] = {0, 0, 0, 2};

// Sizes of the image and of its packed form: a row whose packets add up to
// 72 bytes packs to at most 144 bytes, and the largest well-formed file is a
// MacBinary file of such rows.
constexpr int32_t kImageBytes = kRowBytes * kHeight;        // 51840
constexpr int32_t kMaxPackedRowBytes = 2 * kRowBytes;       // 144
constexpr int32_t kMaxFileBytes = MACPAINT_MAX_FILE_BYTES;  // 104320
static_assert(kMaxFileBytes == kMacBinaryDataOffset + kMaxPackedRowBytes * kHeight);

}  // namespace pntg::macpaint
