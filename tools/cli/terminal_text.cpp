// Escaping of outside text for terminals and JSON.
#include "cli/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace pntg::tool {
namespace {

// The length of the valid UTF-8 sequence at text[at], or 0 when the byte
// there does not begin one: no overlong forms, no surrogates (U+D800 to
// U+DFFF), nothing above U+10FFFF.
size_t sequenceLength(std::string_view text, size_t at, uint32_t* codePoint) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t lead = byte(0);
  size_t length;
  uint32_t value, least;
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(i) & 0x3Fu);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

bool isControl(uint32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F); }

void appendByteEscape(std::string* out, uint8_t byte) {
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
  *out += escaped;
}

// Walks `text`, handing each printable UTF-8 sequence to `plain`, and each
// control character (with its code point) and each stray byte (not part of
// valid UTF-8) to `escape`.
template <typename Plain, typename Escape>
void walk(std::string_view text, Plain plain, Escape escape) {
  for (size_t at = 0; at < text.size();) {
    uint32_t codePoint = 0;
    const size_t length = sequenceLength(text, at, &codePoint);
    if (length == 0) {
      escape(text.substr(at, 1), 0u, true);
      ++at;
    } else {
      if (isControl(codePoint)) escape(text.substr(at, length), codePoint, false);
      else plain(text.substr(at, length));
      at += length;
    }
  }
}

}  // namespace

std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  walk(
      text, [&](std::string_view s) { out += s; },
      [&](std::string_view bytes, uint32_t, bool) {
        for (char c : bytes) appendByteEscape(&out, static_cast<uint8_t>(c));
      });
  return out;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  walk(
      text,
      [&](std::string_view s) {
        if (s == "\"" || s == "\\") out += '\\';
        out += s;
      },
      [&](std::string_view bytes, uint32_t codePoint, bool stray) {
        if (stray) {  // the text \xNN, its backslash escaped
          out += '\\';
          appendByteEscape(&out, static_cast<uint8_t>(bytes[0]));
        } else if (codePoint == '\n') {
          out += "\\n";
        } else if (codePoint == '\t') {
          out += "\\t";
        } else {
          char escaped[7];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", codePoint);
          out += escaped;
        }
      });
  return out + "\"";
}

}  // namespace pntg::tool
