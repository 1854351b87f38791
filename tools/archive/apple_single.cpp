// The AppleSingle reader, and the reading of an AppleDouble header that
// joins a data file (apple_single.h has the layout).
#include "archive/apple_single.h"

#include <string_view>

#include "io/byte_order.h"

namespace pntg::tool {

namespace {

constexpr uint32_t kAppleSingleMagic = 0x00051600, kAppleDoubleMagic = 0x00051607;
constexpr uint32_t kVersion1 = 0x00010000, kVersion2 = 0x00020000;
constexpr size_t kHeaderBytes = 26, kDescriptorBytes = 12;

// The entries' ids.
enum : uint32_t {
  kDataFork = 1,
  kRealName = 3,
  kFileInfo = 7,    // version 1: created, modified, backed up (seconds since 1904), attributes
  kFileDates = 8,   // version 2: created, modified, backed up, accessed (signed seconds since 2000)
  kFinderInfo = 9,  // type, creator, flags, ... (the Finder's FInfo and FXInfo)
};

// Seconds from the start of 1904 to the start of 2000.
constexpr int64_t kSeconds1904To2000 = int64_t(35064) * 86400;

bool headerAt(std::span<const uint8_t> bytes, uint32_t magic) {
  if (bytes.size() < kHeaderBytes || bigEndian32(bytes.data()) != magic) return false;
  const uint32_t version = bigEndian32(bytes.data() + 4);
  return version == kVersion1 || version == kVersion2;
}

uint32_t from2000(const uint8_t* p) {
  const int64_t seconds = int64_t(int32_t(bigEndian32(p))) + kSeconds1904To2000;
  return seconds > 0 && seconds <= int64_t(UINT32_MAX) ? uint32_t(seconds) : 0;
}

// Calls found(id, bytes) for each entry whose bytes lie in the file; false
// when the descriptors do not.
template <typename Found>
bool eachEntry(std::span<const uint8_t> bytes, Found found) {
  const uint32_t count = bigEndian16(bytes.data() + 24);
  if (count > (bytes.size() - kHeaderBytes) / kDescriptorBytes) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* d = bytes.data() + kHeaderBytes + i * kDescriptorBytes;
    const uint32_t id = bigEndian32(d), offset = bigEndian32(d + 4), length = bigEndian32(d + 8);
    if (offset > bytes.size() || length > bytes.size() - offset) return false;
    found(id, bytes.subspan(offset, length));
  }
  return true;
}

bool readInfo(std::span<const uint8_t> bytes, ContainerEntry* entry, std::span<const uint8_t>* data) {
  const bool version1 = bigEndian32(bytes.data() + 4) == kVersion1;
  return eachEntry(bytes, [&](uint32_t id, std::span<const uint8_t> part) {
    if (id == kDataFork && data) *data = part;
    if (id == kRealName && !part.empty()) entry->name.assign(part.begin(), part.end());
    if (id == kFinderInfo && part.size() >= 8) {
      entry->type = bigEndian32(part.data());
      entry->creator = bigEndian32(part.data() + 4);
    }
    if (id == kFileInfo && version1 && part.size() >= 8) {
      entry->created = bigEndian32(part.data());
      entry->modified = bigEndian32(part.data() + 4);
    }
    if (id == kFileDates && part.size() >= 8) {
      entry->created = from2000(part.data());
      entry->modified = from2000(part.data() + 4);
    }
  });
}

bool recognise(std::span<const uint8_t> head, uint64_t) {
  return headerAt(head, kAppleSingleMagic) || headerAt(head, kAppleDoubleMagic);
}

// An AppleSingle file is one entry. An AppleDouble header met alone (its
// data file is not beside it) gives none: there is no data fork to give.
bool read(std::span<const uint8_t> bytes, ContainerVisit& visit, std::string* error) {
  if (headerAt(bytes, kAppleDoubleMagic)) return true;
  ContainerEntry entry;
  if (!readInfo(bytes, &entry, &entry.data)) {
    *error = "AppleSingle: an entry lies outside the file";
    return false;
  }
  if (!visit.budget->countEntry(error)) return false;
  visit.entry(entry);
  return true;
}

}  // namespace

extern const ContainerReader kAppleSingleReader = {"AppleSingle", recognise, read};

std::string describedName(const std::string& header) {
  constexpr std::string_view kPrefix = "._", kSuffix = ".rsrc";
  if (header.size() > kPrefix.size() && header.compare(0, kPrefix.size(), kPrefix) == 0)
    return header.substr(kPrefix.size());
  if (header.size() > kSuffix.size() && header.compare(header.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    return header.substr(0, header.size() - kSuffix.size());
  return "";
}

bool isAppleDouble(std::span<const uint8_t> bytes) { return headerAt(bytes, kAppleDoubleMagic); }

bool readAppleDoubleInfo(std::span<const uint8_t> bytes, ContainerEntry* entry) {
  return recognise(bytes, bytes.size()) && readInfo(bytes, entry, nullptr);
}

}  // namespace pntg::tool
