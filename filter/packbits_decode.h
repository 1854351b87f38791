// Decoding of one PackBits-packed row.
#pragma once

#include <cstdint>

namespace pntg::packbits {

// Bytes the output buffer must hold beyond the row: packets are stored in
// 16-byte steps, so the last store of a packet may reach up to 15 bytes past
// the row end.
constexpr uint32_t kOutputSlack = 16;

enum class RowStatus {
  Complete,   // the packets added up to exactly the row
  Overshoot,  // a packet would have run past the row end
  Truncated,  // the input ended inside the row or inside a packet
};

struct RowResult {
  RowStatus status;
  uint32_t consumed;  // input bytes used by the complete row
};

// Unpacks one row of `rowBytes` bytes from `input`, of which exactly
// `available` bytes may be read, into `output` (rowBytes + kOutputSlack
// bytes). Never reads input beyond `available`; a packet that would pass
// the row end is refused before anything of it is written.
RowResult decodeRow(const uint8_t* input, uint32_t available, uint8_t* output, uint32_t rowBytes);

}  // namespace pntg::packbits
