// MacBinary around another container: a StuffIt archive or a disk image
// sent as "name.sit.bin". A MacBinary file whose data fork is a MacPaint
// file is no container here: the module reads those itself. The header's
// layout is in pntg/macbinary.h; the data fork follows it.
#include <algorithm>

#include "archive/container.h"
#include "io/byte_order.h"
#include "pntg/macbinary.h"

namespace pntg::tool {

namespace {

// Whether `head` starts with a MacBinary header whose data fork lies in a
// file of `size` bytes: byte 0 and the bytes 74 and 82 are zero in every
// version, and a name is 1 to 63 bytes.
bool header(std::span<const uint8_t> head, uint64_t size) {
  if (head.size() < MACBINARY_HEADER_BYTES || head[0] != 0 || head[74] != 0 || head[82] != 0) return false;
  const uint8_t nameLength = head[MACBINARY_NAME_LENGTH_OFFSET];
  return nameLength >= 1 && nameLength <= MACBINARY_NAME_MAX &&
         bigEndian32(head.data() + MACBINARY_DATA_LENGTH_OFFSET) <= size - MACBINARY_HEADER_BYTES;
}

bool recognise(std::span<const uint8_t> head, uint64_t size) {
  if (!header(head, size)) return false;
  const uint64_t dataBytes = bigEndian32(head.data() + MACBINARY_DATA_LENGTH_OFFSET);
  const std::span<const uint8_t> data = head.subspan(MACBINARY_HEADER_BYTES);
  return recogniseContainer(data.first(size_t(std::min<uint64_t>(data.size(), dataBytes))), dataBytes) != nullptr;
}

bool read(std::span<const uint8_t> bytes, ContainerVisit& visit, std::string* error) {
  if (!header(bytes, bytes.size())) {
    *error = "MacBinary: the data fork runs past the end of the file";
    return false;
  }
  MacBinaryHeader fields;
  macbinaryRead(bytes.data(), &fields);
  ContainerEntry entry;
  entry.name.assign(fields.name, fields.nameLength);
  entry.type = bigEndian32(reinterpret_cast<const uint8_t*>(fields.type));
  entry.creator = bigEndian32(reinterpret_cast<const uint8_t*>(fields.creator));
  entry.created = fields.created;
  entry.modified = fields.modified;
  entry.data = bytes.subspan(MACBINARY_HEADER_BYTES, fields.dataLength);
  if (!visit.budget->countEntry(error)) return false;
  visit.entry(entry);
  return true;
}

}  // namespace

extern const ContainerReader kMacBinaryReader = {"MacBinary", recognise, read};

}  // namespace pntg::tool
