// Reading a container through the tool's readers, for the tests of each
// reader: what it gave, with copies of the bytes, and what it passed over.
// Only tool tests include it (they link the tool's objects).
#pragma once

#include <string>
#include <vector>

#include "archive/container.h"

namespace pntg::test {

struct ContainerContents {
  const pntg::tool::ContainerReader* reader = nullptr;  // null: no reader recognised the bytes
  std::vector<pntg::tool::ContainerEntry> entries;      // their data spans cleared
  std::vector<std::vector<uint8_t>> data;               // each entry's data fork
  std::vector<std::string> skipped;                     // "path: why"
  bool ok = false;
  std::string error;

  // The inner paths of the entries.
  std::vector<std::string> paths() const {
    std::vector<std::string> all;
    for (const auto& e : entries) {
      std::vector<std::string> parts = e.folders;
      parts.push_back(e.name);
      all.push_back(pntg::tool::joinEntryPath(parts));
    }
    return all;
  }
};

inline ContainerContents readContainer(const std::vector<uint8_t>& bytes, pntg::tool::ContainerLimits limits = {},
                                       bool salvage = false) {
  ContainerContents c;
  c.reader = pntg::tool::recogniseContainer(bytes, bytes.size());
  if (!c.reader) return c;
  pntg::tool::ContainerBudget budget(limits);
  pntg::tool::ContainerVisit visit;
  visit.budget = &budget;
  visit.salvage = salvage;
  visit.entry = [&c](const pntg::tool::ContainerEntry& e) {
    c.entries.push_back(e);
    c.entries.back().data = {};
    c.data.emplace_back(e.data.begin(), e.data.end());
    return true;
  };
  visit.skipped = [&c](const pntg::tool::ContainerEntry& e, const std::string& why) {
    c.skipped.push_back(e.name + ": " + why);
  };
  c.ok = c.reader->read(bytes, visit, &c.error);
  return c;
}

}  // namespace pntg::test
