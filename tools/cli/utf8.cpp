// UTF-8 encoding and decoding.
//
// A code point takes one byte below U+0080 (0xxxxxxx), two below U+0800
// (110xxxxx 10xxxxxx), three below U+10000 (1110xxxx and two continuation
// bytes) and four up to U+10FFFF (11110xxx and three).
#include "cli/utf8.h"

namespace pntg::tool {

void appendUtf8(std::string* out, uint32_t code) {
  if (code < 0x80) {
    *out += char(code);
  } else if (code < 0x800) {
    *out += char(0xC0 | code >> 6);
    *out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += char(0xE0 | code >> 12);
    *out += char(0x80 | (code >> 6 & 0x3F));
    *out += char(0x80 | (code & 0x3F));
  } else {
    *out += char(0xF0 | code >> 18);
    *out += char(0x80 | (code >> 12 & 0x3F));
    *out += char(0x80 | (code >> 6 & 0x3F));
    *out += char(0x80 | (code & 0x3F));
  }
}

std::vector<uint32_t> codePoints(std::string_view text) {
  std::vector<uint32_t> codes;
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = uint8_t(text[i]);
    const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
    uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool whole = length > 0 && i + size_t(length) <= text.size();
    for (int k = 1; whole && k < length; ++k) {
      const uint8_t next = uint8_t(text[i + size_t(k)]);
      whole = next >> 6 == 2;
      code = code << 6 | (next & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    whole = whole && code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    codes.push_back(whole ? code : kReplacementCharacter);
    i += whole ? size_t(length) : 1;
  }
  return codes;
}

}  // namespace pntg::tool
