// The table of container readers, the walk's budget and the joining of inner
// paths.
#include <array>

#include "archive/container.h"

namespace pntg::tool {

extern const ContainerReader kAppleSingleReader, kBinHexReader, kDiskImageReader, kMacBinaryReader, kStuffItReader,
    kZipTarReader;

namespace {

// Asked in this order; a recogniser that looks at a fixed signature comes
// before one that searches (BinHex's line may follow any text).
constexpr std::array<const ContainerReader*, 6> kReaders = {
    &kAppleSingleReader, &kStuffItReader, &kZipTarReader, &kDiskImageReader,
    &kMacBinaryReader,  // recognises another container in its data fork
    &kBinHexReader,
};

std::string mebibytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

}  // namespace

bool ContainerBudget::allows(uint64_t bytes, const std::string& what, std::string* error) const {
  if (bytes <= limits_.entryBytes) return true;
  *error = what + " would take " + mebibytes(bytes) + ", more than the " + mebibytes(limits_.entryBytes) +
           " pntg gives one file in a container";
  return false;
}

bool ContainerBudget::take(uint64_t bytes, const std::string& what, std::string* error) {
  if (!allows(bytes, what, error)) return false;
  if (bytes > limits_.totalBytes - takenBytes_) {
    *error = what + " would take the files unpacked from this container past " + mebibytes(limits_.totalBytes) +
             " in all (is it a zip bomb?)";
    return false;
  }
  takenBytes_ += bytes;
  return true;
}

bool ContainerBudget::countEntry(std::string* error) {
  if (entries_ >= limits_.entries) {
    *error = "more than " + std::to_string(limits_.entries) + " files in this container";
    return false;
  }
  ++entries_;
  return true;
}

std::span<const ContainerReader* const> containerReaders() { return kReaders; }

const ContainerReader* recogniseContainer(std::span<const uint8_t> head, uint64_t size) {
  if (head.size() > kRecogniseBytes) head = head.first(kRecogniseBytes);
  for (const ContainerReader* reader : kReaders)
    if (reader->recognise(head, size)) return reader;
  return nullptr;
}

std::string joinEntryPath(const std::vector<std::string>& components) {
  std::string path;
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) path += kEntrySeparator;
    for (char c : components[i]) path += c == kEntrySeparator ? '/' : c;
  }
  return path;
}

}  // namespace pntg::tool
