// Names as the Macintosh stored them: Mac Roman, one byte a character,
// ASCII below 0x80 and the Macintosh's own letters and signs above.
#pragma once

#include <string>
#include <string_view>

namespace pntg::tool {

// `macRoman` in UTF-8 (0xF0, the Apple logo, as U+F8FF of the private use
// area, as the Macintosh maps it).
std::string macRomanToUtf8(std::string_view macRoman);

}  // namespace pntg::tool
