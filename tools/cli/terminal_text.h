// Text from outside (file names, names stored in files) made safe to print.
//
// A file name may hold any byte but '/' and NUL: escape sequences that move
// the cursor, retitle the window or write the clipboard of many terminals,
// and bytes that are not UTF-8. Wherever such text reaches a terminal or a
// JSON document it goes through one of these functions. Valid UTF-8 that
// prints passes unchanged; a control character (C0, DEL, the C1 range
// U+0080 to U+009F) and every byte that is not part of valid UTF-8 are
// written as \xNN, one escape a byte, so that the bytes stay recoverable.
#pragma once

#include <string>
#include <string_view>

namespace pntg::tool {

// `text` with control characters and invalid UTF-8 written as \xNN.
std::string terminalSafe(std::string_view text);

// `text` as a JSON string literal, quotes included, that is valid UTF-8:
// '"', '\' and control characters escaped as JSON has them (\" \\ \n \uXXXX),
// and each byte that is not part of valid UTF-8 as the text \xNN (in JSON,
// "\\xNN"), as terminalSafe writes it.
std::string jsonString(std::string_view text);

}  // namespace pntg::tool
