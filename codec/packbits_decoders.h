// The two row decoders behind packbitsDecodeRow: a fast one for input that
// holds every byte a row can make it read, and a checked one for the end of
// the input. Declared here so that a test can hold them to the same rows and
// statuses.
#pragma once

#include <cstdint>

#include "pntg/packbits.h"

namespace pntg::packbits {

// Every packet yields at least one byte for at most two bytes of input, so
// before a packet of a row starts, at most 2 x (bytes filled) input bytes
// were used; the packet reads its control byte and at most room + 15 bytes
// after it (16-byte loads). Input of 2 x rowBytes + 16 bytes thus holds
// every byte a row can make the fast decoder read, whatever the packets say.
constexpr uint32_t fastInputBytes(uint32_t rowBytes) { return 2 * rowBytes + 16; }

// For input of at least fastInputBytes(rowBytes) bytes: never TRUNCATED.
PackBitsResult decodeRowFast(const uint8_t* input, uint8_t* output, uint32_t rowBytes);

// For any input: reads no byte beyond `available`.
PackBitsResult decodeRowChecked(const uint8_t* input, uint32_t available, uint8_t* output, uint32_t rowBytes);

}  // namespace pntg::packbits
