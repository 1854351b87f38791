// Text as the Macintosh wrote it: Mac OS Roman, the character set of file
// names, types and creators in MacBinary headers, containers and disk
// images, turned into UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace pntg::tool {

// The UTF-8 text of bytes of Mac OS Roman. Bytes below 0x80 are ASCII
// and stay as they are (control bytes too: making them safe is the business
// of whoever prints the text); each byte above is its own character, so
// any bytes give valid UTF-8.
std::string macRomanToUtf8(std::string_view macRoman);

}  // namespace pntg::tool
