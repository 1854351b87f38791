// A table of the methods a command chooses by name (dither and resize
// methods): each name with the method it stands for and a line that
// describes it, in the order the help lists them.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "io/file_names.h"

namespace pntg::tool {

template <class Method>
struct NamedMethod {
  const char* name;         // "floyd", "favor-black"
  Method method;            // what the name chooses
  const char* description;  // a line for the help
};

template <class Method>
class MethodTable {
 public:
  template <size_t N>
  constexpr MethodTable(const NamedMethod<Method> (&methods)[N]) : methods_(methods) {}

  std::span<const NamedMethod<Method>> methods() const { return methods_; }

  // The method of a name, case aside ("ATKINSON"), or nothing.
  std::optional<Method> byName(const std::string& name) const {
    const std::string folded = lowerCase(name);
    for (const NamedMethod<Method>& m : methods_)
      if (folded == m.name) return m.method;
    return std::nullopt;
  }

  // "none|floyd|...": the names for messages.
  std::string names() const {
    std::string names;
    for (const NamedMethod<Method>& m : methods_) {
      if (!names.empty()) names += '|';
      names += m.name;
    }
    return names;
  }

 private:
  std::span<const NamedMethod<Method>> methods_;
};

}  // namespace pntg::tool
