// StuffIt archives of the classic kind (StuffIt 1.5 to 4.x), "SIT!" and its
// variants. All numbers are big-endian.
//
// The archive's header, 22 bytes:
//    0  "SIT!" (or "ST46", "ST50", "ST60", "ST65", "STin", "STi2" to "STi4")
//    4  the number of entries at the top (2 bytes)
//    6  the archive's length (4)
//   10  "rLau"
//   14  a version (1), then 7 bytes not used
// then one 112-byte header an entry, each followed by its resource fork's
// and its data fork's compressed bytes:
//    0  the resource fork's method, 1 the data fork's method (see below)
//    2  the name's length (1), 3 the name (63 bytes, Mac Roman)
//   66  Finder type, 70 creator (4 each), 74 Finder flags (2)
//   76  created, 80 modified (seconds since 1904)
//   84  the resource fork's length, 88 the data fork's length
//   92  their compressed lengths (resource, data)
//  100  the CRC of the resource fork, 102 of the data fork (2 each)
//  110  the CRC of the header's first 110 bytes
// A method's low 4 bits name its compression (0 none, 1 runs of 0x90 as in
// BinHex, 2 LZW as Unix compress, 3 Huffman, 5 LZ with adaptive Huffman, 8
// MW, 13 LZ with Huffman, 14 the installer's, 15 Arsenic); 16 marks an
// encrypted fork; 32 and 33 instead stand for the start and the end of a
// folder, whose header holds no forks: the entries between belong to it.
// The CRCs are CRC-16 with the reflected polynomial 0xA001 (as ARC's), the
// forks' of their bytes as they were before compression.
#include <algorithm>
#include <array>
#include <cstring>

#include "archive/compress_lzw.h"
#include "archive/container.h"
#include "archive/rle90.h"
#include "io/byte_order.h"

namespace pntg::tool {

namespace {

constexpr size_t kArchiveHeaderBytes = 22, kEntryHeaderBytes = 112, kNameBytes = 63;
// Folders deeper than this make paths no file system takes.
constexpr size_t kMostFolderDepth = 64;
constexpr const char* kSignatures[] = {"SIT!", "ST46", "ST50", "ST60", "ST65", "STin", "STi2", "STi3", "STi4"};
constexpr uint8_t kStored = 0, kRuns = 1, kLzw = 2, kEncrypted = 16, kFolderStart = 32, kFolderEnd = 33;

constexpr std::array<uint16_t, 256> kCrcTable = [] {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xa001 : crc >> 1;
    table[i] = uint16_t(crc);
  }
  return table;
}();

uint16_t crc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (uint8_t b : bytes) crc = uint16_t(kCrcTable[(crc ^ b) & 0xff] ^ crc >> 8);
  return crc;
}

const char* methodName(uint32_t method) {
  switch (method) {
    case 3: return "Huffman";
    case 5: return "LZ with adaptive Huffman";
    case 6: return "fixed Huffman";
    case 8: return "MW";
    case 13: return "LZ with Huffman";
    case 14: return "the installer's";
    case 15: return "Arsenic";
    default: return "unknown";
  }
}

bool recognise(std::span<const uint8_t> head, uint64_t) {
  if (head.size() < kArchiveHeaderBytes || std::memcmp(head.data() + 10, "rLau", 4) != 0) return false;
  for (const char* signature : kSignatures)
    if (std::memcmp(head.data(), signature, 4) == 0) return true;
  return false;
}

// The coded bytes of a fork, one at a time, for the run decoder.
struct SpanBytes {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  int next() { return at < bytes.size() ? bytes[at++] : -1; }
};

// Decodes a data fork compressed by `method` into `out` (its length);
// "" when it went well, else why not.
std::string decode(uint8_t method, std::span<const uint8_t> coded, std::span<uint8_t> out) {
  if (method == kStored) {
    if (coded.size() < out.size()) return "its data fork is cut short";
    std::copy_n(coded.begin(), out.size(), out.begin());
    return "";
  }
  if (method == kRuns) {
    Rle90Decoder<SpanBytes> runs(SpanBytes{coded});
    for (uint8_t& byte : out) {
      const int next = runs.next();
      if (next < 0) return "its data fork's runs end early";
      byte = uint8_t(next);
    }
    return "";
  }
  std::string error;
  return decompressLzw(coded, out, &error) ? "" : "its data fork: " + error;
}

bool read(std::span<const uint8_t> bytes, ContainerVisit& visit, std::string* error) {
  // The archive ends at its stated length, or at the file's end before it.
  const uint64_t stated = bigEndian32(bytes.data() + 6);
  const size_t end = size_t(std::min<uint64_t>(stated, bytes.size()));
  std::vector<std::string> folders;
  std::vector<uint8_t> data;
  for (size_t at = kArchiveHeaderBytes; at + kEntryHeaderBytes <= end;) {
    const uint8_t* h = bytes.data() + at;
    if (crc16({h, 110}) != bigEndian16(h + 110)) {
      *error = "StuffIt: the header of the entry at byte " + std::to_string(at) + " fails its CRC";
      return false;
    }
    at += kEntryHeaderBytes;
    const uint8_t resourceMethod = h[0], dataMethod = h[1];
    ContainerEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(h + 3), std::min<size_t>(h[2], kNameBytes));
    if (resourceMethod == kFolderStart || dataMethod == kFolderStart) {
      if (folders.size() >= kMostFolderDepth) {
        *error = "StuffIt: folders nested more than " + std::to_string(kMostFolderDepth) + " deep";
        return false;
      }
      folders.push_back(entry.name);
      continue;
    }
    if (resourceMethod == kFolderEnd || dataMethod == kFolderEnd) {
      if (!folders.empty()) folders.pop_back();
      continue;
    }
    entry.folders = folders;
    entry.type = bigEndian32(h + 66);
    entry.creator = bigEndian32(h + 70);
    entry.created = bigEndian32(h + 76);
    entry.modified = bigEndian32(h + 80);
    const uint32_t dataBytes = bigEndian32(h + 88);
    const uint32_t packedResource = bigEndian32(h + 92), packedData = bigEndian32(h + 96);
    if (packedResource > end - at || packedData > end - at - packedResource) {
      *error = "StuffIt: the forks of " + entry.name + " run past the end of the archive";
      return false;
    }
    const std::span<const uint8_t> coded = bytes.subspan(at + packedResource, packedData);
    at += size_t(packedResource) + packedData;
    if (!visit.budget->countEntry(error)) return false;
    if (dataMethod & kEncrypted) {
      visit.skipped(entry, "its data fork is encrypted");
      continue;
    }
    if (dataMethod > kLzw) {
      visit.skipped(entry, "compressed by StuffIt method " + std::to_string(dataMethod) + " (" +
                               methodName(dataMethod) + "), which pntg does not read");
      continue;
    }
    if (!visit.budget->take(dataBytes, "the data fork of " + entry.name, error)) return false;
    data.assign(dataBytes, 0);
    std::string damage = decode(dataMethod, coded, data);
    if (damage.empty() && crc16(data) != bigEndian16(h + 102)) damage = "its data fork fails its CRC";
    if (!damage.empty() && !visit.salvage) {
      visit.skipped(entry, damage);
      continue;
    }
    entry.damage = damage;
    entry.data = data;
    if (!visit.entry(entry)) return true;
  }
  return true;
}

}  // namespace

extern const ContainerReader kStuffItReader = {"StuffIt", recognise, read};

}  // namespace pntg::tool
