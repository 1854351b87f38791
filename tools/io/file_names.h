// Names of files compared case aside.
#pragma once

#include <string>

namespace pntg::tool {

// `name` with its ASCII capitals made small, to compare names case aside
// (extensions, format names, the names of a folder that ignores case).
inline std::string lowerCase(std::string name) {
  for (char& c : name) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  return name;
}

}  // namespace pntg::tool
