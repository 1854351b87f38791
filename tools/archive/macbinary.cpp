// MacBinary around another container: a StuffIt archive or a disk image
// sent as "name.sit.bin". A MacBinary file whose data fork is a MacPaint
// file is no container here: the module reads those itself. The 128-byte
// header (MacBinary I, II and III alike in what is read here):
//    0  0
//    1  the name's length (1 to 63), 2 the name (Mac Roman)
//   65  Finder type, 69 creator (4 each)
//   74  0, 82 0
//   83  the data fork's length, 87 the resource fork's (4 each)
//   91  created, 95 modified (seconds since 1904)
// then the data fork, padded to a multiple of 128 bytes, and the resource
// fork.
#include <algorithm>

#include "archive/container.h"
#include "io/byte_order.h"

namespace pntg::tool {

namespace {

constexpr size_t kHeaderBytes = 128;

// Whether `head` starts with a MacBinary header whose data fork lies in a
// file of `size` bytes.
bool header(std::span<const uint8_t> head, uint64_t size) {
  if (head.size() < kHeaderBytes || head[0] != 0 || head[74] != 0 || head[82] != 0) return false;
  if (head[1] < 1 || head[1] > 63) return false;
  return bigEndian32(head.data() + 83) <= size - kHeaderBytes;
}

bool recognise(std::span<const uint8_t> head, uint64_t size) {
  if (!header(head, size)) return false;
  const std::span<const uint8_t> data = head.subspan(kHeaderBytes);
  const uint64_t dataBytes = bigEndian32(head.data() + 83);
  return recogniseContainer(data.first(std::min<uint64_t>(data.size(), dataBytes)), dataBytes) != nullptr;
}

bool read(std::span<const uint8_t> bytes, ContainerVisit& visit, std::string* error) {
  if (!header(bytes, bytes.size())) {
    *error = "MacBinary: the data fork runs past the end of the file";
    return false;
  }
  ContainerEntry entry;
  entry.name.assign(bytes.begin() + 2, bytes.begin() + 2 + bytes[1]);
  entry.type = bigEndian32(bytes.data() + 65);
  entry.creator = bigEndian32(bytes.data() + 69);
  entry.created = bigEndian32(bytes.data() + 91);
  entry.modified = bigEndian32(bytes.data() + 95);
  entry.data = bytes.subspan(kHeaderBytes, bigEndian32(bytes.data() + 83));
  if (!visit.budget->countEntry(error)) return false;
  visit.entry(entry);
  return true;
}

}  // namespace

extern const ContainerReader kMacBinaryReader = {"MacBinary", recognise, read};

}  // namespace pntg::tool
