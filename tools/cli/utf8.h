// UTF-8 in and out: code points to bytes, and bytes (a file name, a name
// decoded from a file) to the code points they spell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pntg::tool {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 bytes of code point `code` (at most U+10FFFF).
void appendUtf8(std::string* out, uint32_t code);

// The code points of `text`; each byte that is not part of a well-formed
// sequence (a stray continuation, a sequence cut short, an overlong form, a
// surrogate) is one U+FFFD.
std::vector<uint32_t> codePoints(std::string_view text);

}  // namespace pntg::tool
