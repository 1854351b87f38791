// Text as a JSON string, for the tool's JSON output and the page's.
#pragma once

#include <cstdio>
#include <string>

namespace pntg::tool {

// `s` in quotes, with quotes and backslashes escaped and control bytes as
// \u00NN; other bytes as they are.
inline std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace pntg::tool
