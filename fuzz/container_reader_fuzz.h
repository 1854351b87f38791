// The body of the fuzz target of a container reader: any bytes it
// recognises, read whole with a small budget. Every entry's bytes are
// touched (AddressSanitizer watches that they lie in memory the reader may
// give), a failed read must say why, and the budget bounds what it may
// allocate.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "archive/container.h"
#include "archive/volume.h"

namespace pntg::fuzz {

// The limits a fuzzed container is read with: small, so that a reader that
// ignores them runs out of memory under libFuzzer's limit.
constexpr pntg::tool::ContainerLimits kFuzzLimits = {
    .entryBytes = uint64_t(4) << 20, .totalBytes = uint64_t(32) << 20, .entries = 4096};

// Reads `bytes` with read(bytes, visit, &error), checking what it gives.
template <typename Read>
void readContainerWith(std::span<const uint8_t> bytes, Read read) {
  pntg::tool::ContainerBudget budget(kFuzzLimits);
  pntg::tool::ContainerVisit visit;
  visit.budget = &budget;
  volatile uint8_t sum = 0;
  visit.entry = [&sum](const pntg::tool::ContainerEntry& entry) {
    for (uint8_t byte : entry.data) sum = sum + byte;
    for (char c : entry.name) sum = sum + uint8_t(c);
    return true;
  };
  visit.skipped = [](const pntg::tool::ContainerEntry&, const std::string& why) {
    if (why.empty()) std::abort();
  };
  std::string error;
  if (!read(bytes, visit, &error) && error.empty()) std::abort();
}

// The same for the reader of the table: only the bytes it recognises.
inline void fuzzContainerReader(const pntg::tool::ContainerReader& reader, const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (!reader.recognise(bytes.first(std::min(size, pntg::tool::kRecogniseBytes)), size)) return;
  readContainerWith(bytes, reader.read);
}

// The same for a reader of one file system, given any bytes of at least a
// master directory block as a volume, whatever its signature says.
inline void fuzzVolumeReader(bool (*readVolume)(std::span<const uint8_t>, pntg::tool::volume::VolumeWalk&,
                                                std::string*),
                             const uint8_t* data, size_t size) {
  using namespace pntg::tool;
  if (size < volume::kMasterBlock + volume::kSector) return;
  readContainerWith({data, size},
                    [readVolume](std::span<const uint8_t> bytes, ContainerVisit& visit, std::string* error) {
                      volume::VolumeWalk walk{visit, {}};
                      return readVolume(bytes, walk, error);
                    });
}

}  // namespace pntg::fuzz
