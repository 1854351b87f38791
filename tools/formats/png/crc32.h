// The CRC-32 of PNG chunks (and of zlib's crc32, whose convention it
// keeps): the polynomial 0x04C11DB7 read bit-reflected, the register
// inverted before and after. Computed by carry-less multiplication where
// the processor has it (PCLMULQDQ), which folds 64 bytes at a step, else
// by zlib.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pntg::tool {

// The CRC `crc` of earlier bytes (0 before any) carried on over `count`
// more.
uint32_t crc32Update(uint32_t crc, const uint8_t* bytes, size_t count);

}  // namespace pntg::tool
