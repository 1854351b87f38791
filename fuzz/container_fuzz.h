// The body of the fuzz target of one container reader: any bytes that the
// reader recognises, read whole, each entry's bytes touched (so that
// AddressSanitizer sees a span that leaves the input), once refusing
// damaged files and once salvaging them, under limits small enough that a
// claim of a large file is refused quickly.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "archive/container.h"

namespace pntg::fuzz {

// Reads `bytes` with read(bytes, visit, &error) each way, checking what it
// gives: the body of every container target, and of those that fuzz one
// part of a reader (the file systems of the disk image reader).
template <typename Read>
void readContainerEachWay(std::span<const uint8_t> bytes, Read read) {
  for (bool salvage : {false, true}) {
    pntg::tool::ContainerBudget budget({.entryBytes = 8 << 20, .totalBytes = 32 << 20, .entries = 4096});
    pntg::tool::ContainerVisit visit;
    visit.budget = &budget;
    visit.salvage = salvage;
    volatile uint8_t sum = 0;
    visit.entry = [&sum](const pntg::tool::ContainerEntry& entry) {
      for (uint8_t byte : entry.data) sum = uint8_t(sum + byte);
      for (const std::string& folder : entry.folders) sum = uint8_t(sum + folder.size());
      return true;
    };
    visit.skipped = [](const pntg::tool::ContainerEntry&, const std::string& why) {
      if (why.empty()) __builtin_trap();  // a reason is always given
    };
    std::string error;
    if (!read(bytes, visit, &error) && error.empty()) __builtin_trap();  // a failure always says why
  }
}

inline int fuzzContainerReader(const char* name, const uint8_t* data, size_t size) {
  const pntg::tool::ContainerReader* reader = nullptr;
  for (const pntg::tool::ContainerReader* r : pntg::tool::containerReaders())
    if (std::strcmp(r->name, name) == 0) reader = r;
  const std::span<const uint8_t> bytes(data, size);
  if (!reader || !reader->recognise(bytes.first(std::min(size, pntg::tool::kRecogniseBytes)), size)) return 0;
  readContainerEachWay(bytes, reader->read);
  return 0;
}

}  // namespace pntg::fuzz
