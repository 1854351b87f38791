// PackBits packing of one 72-byte MacPaint row.
#pragma once

#include <cstdint>

#include "filter/macpaint_format.h"

namespace pntg {

// The most a row can take: a literal byte followed by a run of two, 24
// times over, is 24 x (2 + 2) = 96 bytes.
constexpr int32_t kPackedRowMaxBytes = 96;

// The room `out` must have: a literal packet's bytes are copied 16 at a
// time, even for a packet of none, so up to 17 bytes past the packed row
// may be written (and are overwritten by the next row).
constexpr int32_t kPackedRowRoom = kPackedRowMaxBytes + 17;

// Packs row[0..71] into `out` (room for kPackedRowRoom) and returns the
// bytes produced. Nothing past row[71] is read. With `invert` every data
// byte is written complemented; control bytes never are.
int32_t packRow(const uint8_t* row, bool invert, uint8_t* out);

}  // namespace pntg
