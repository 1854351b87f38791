// Big- and little-endian numbers at p, as files store them.
#pragma once

#include <cstdint>

namespace pntg::tool {

inline uint32_t bigEndian16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
inline uint32_t bigEndian32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
inline uint32_t littleEndian16(const uint8_t* p) { return uint32_t{p[1]} << 8 | p[0]; }
inline uint32_t littleEndian32(const uint8_t* p) { return uint32_t{p[3]} << 24 | p[2] << 16 | p[1] << 8 | p[0]; }

}  // namespace pntg::tool
