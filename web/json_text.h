// A JSON object written field by field, for the descriptions the page's
// module hands to JavaScript.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/terminal_text.h"

namespace pntg::web {

class JsonObject {
 public:
  void add(const char* key, bool value) { field(key, value ? "true" : "false"); }
  void add(const char* key, int32_t value) { field(key, std::to_string(value)); }
  void add(const char* key, uint32_t value) { field(key, std::to_string(value)); }
  void add(const char* key, double value) {
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", value);
    field(key, number);
  }
  void add(const char* key, const std::string& value) { field(key, quoted(value)); }
  void add(const char* key, const char* value) { field(key, quoted(value)); }
  // A date's text, or null for "".
  void addDate(const char* key, const std::string& text) { field(key, text.empty() ? "null" : quoted(text)); }
  // Bytes as an array of numbers.
  void addBytes(const char* key, const std::vector<uint8_t>& bytes) {
    std::string array = "[";
    for (size_t i = 0; i < bytes.size(); ++i) array += (i ? "," : "") + std::to_string(bytes[i]);
    field(key, array + "]");
  }
  std::string text() const { return "{" + fields_ + "}"; }

 private:
  void field(const char* key, const std::string& value) {
    if (!fields_.empty()) fields_ += ",";
    fields_ += quoted(key) + ":" + value;
  }
  static std::string quoted(const std::string& s) { return pntg::tool::jsonString(s); }

  std::string fields_;
};

}  // namespace pntg::web
