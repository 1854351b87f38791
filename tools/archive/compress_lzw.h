// LZW as Unix compress writes it, which StuffIt's method 2 uses (14 bits at
// most, block mode, no header):
//   - codes 0 to 255 are bytes, 256 clears the table, new strings start at
//     257; each code after the first adds the string of the code before it
//     followed by the first byte of its own string;
//   - codes start 9 bits wide, read from the low bit of each byte up, and
//     grow by one bit when the next string would need it, up to 14 bits;
//   - compress writes codes in groups of 8, so a group is n bytes for codes
//     of n bits: when the width grows, and after a clear, the rest of the
//     group is passed over and the next code starts the next group.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pntg::tool {

// Decodes `coded` into `out`, exactly out.size() bytes; false with *error
// when the codes break the rules or end first (out then holds what
// decoded).
bool decompressLzw(std::span<const uint8_t> coded, std::span<uint8_t> out, std::string* error);

}  // namespace pntg::tool
