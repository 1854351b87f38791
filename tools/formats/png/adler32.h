// The Adler-32 checksum that ends a zlib stream (RFC 1950): two sums
// modulo 65521, A of the bytes plus one and B of A after each byte, as
// B << 16 | A. Computed sixteen bytes at a time with SSE2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pntg::tool {

constexpr uint32_t kAdler32Start = 1;

// The checksum `adler` of earlier bytes carried on over `count` more.
uint32_t adler32Update(uint32_t adler, const uint8_t* bytes, size_t count);

}  // namespace pntg::tool
