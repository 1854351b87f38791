// Reading and writing MacBinary headers.
#include "pntg/macbinary.h"

#include <array>
#include <cstring>

namespace {

// CRC-16 of the CCITT polynomial x^16 + x^12 + x^5 + 1 (0x1021), from 0,
// most significant bit first, not reflected: the CRC of MacBinary II (as of
// XMODEM). A byte at a time through a table of what each byte does to the
// top of the CRC.
constexpr std::array<uint16_t, 256> kCrcTable = [] {
  std::array<uint16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    uint16_t crc = uint16_t(byte << 8);
    for (int i = 0; i < 8; ++i) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    table[size_t(byte)] = crc;
  }
  return table;
}();

constexpr char kSignatureIII[4] = {'m', 'B', 'I', 'N'};

uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void putBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

}  // namespace

extern "C" uint16_t macbinaryCrcContinue(uint16_t crc, const uint8_t* bytes, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) crc = uint16_t(crc << 8 ^ kCrcTable[(crc >> 8 ^ bytes[i]) & 0xFF]);
  return crc;
}

extern "C" uint16_t macbinaryCrc(const uint8_t* bytes, uint32_t size) { return macbinaryCrcContinue(0, bytes, size); }

extern "C" int32_t macbinaryHasType(const uint8_t* file, uint32_t size, const char type[4]) {
  return size >= MACBINARY_FILE_TYPE_OFFSET + 4 && std::memcmp(file + MACBINARY_FILE_TYPE_OFFSET, type, 4) == 0;
}

extern "C" void macbinaryRead(const uint8_t* h, MacBinaryHeader* f) {
  *f = MacBinaryHeader{};
  f->nameLength = h[MACBINARY_NAME_LENGTH_OFFSET] < MACBINARY_NAME_MAX ? h[MACBINARY_NAME_LENGTH_OFFSET]
                                                                       : uint8_t(MACBINARY_NAME_MAX);
  std::memcpy(f->name, h + MACBINARY_NAME_OFFSET, f->nameLength);
  std::memcpy(f->type, h + MACBINARY_FILE_TYPE_OFFSET, 4);
  std::memcpy(f->creator, h + MACBINARY_CREATOR_OFFSET, 4);
  f->dataLength = bigEndian32(h + MACBINARY_DATA_LENGTH_OFFSET);
  f->resourceLength = bigEndian32(h + MACBINARY_RESOURCE_LENGTH_OFFSET);
  f->created = bigEndian32(h + MACBINARY_CREATED_OFFSET);
  f->modified = bigEndian32(h + MACBINARY_MODIFIED_OFFSET);
  // MacBinary III signs its header; II marks its version byte and always
  // has a CRC, so a CRC in a header without the mark is II as well.
  const uint16_t stored = uint16_t(h[MACBINARY_CRC_OFFSET] << 8 | h[MACBINARY_CRC_OFFSET + 1]);
  const uint8_t writer = h[MACBINARY_WRITER_VERSION_OFFSET];
  if (std::memcmp(h + MACBINARY_SIGNATURE_OFFSET, kSignatureIII, 4) == 0 || writer >= MACBINARY_III) f->version = 3;
  else if (writer >= MACBINARY_II || stored != 0) f->version = 2;
  else f->version = 1;
  f->crcRight = f->version > 1 && macbinaryCrc(h, MACBINARY_CRC_OFFSET) == stored;
}

extern "C" void macbinaryWrite(const MacBinaryHeader* f, uint8_t* h) {
  std::memset(h, 0, MACBINARY_HEADER_BYTES);
  const uint8_t nameLength = f->nameLength < MACBINARY_NAME_MAX ? f->nameLength : uint8_t(MACBINARY_NAME_MAX);
  h[MACBINARY_NAME_LENGTH_OFFSET] = nameLength;
  std::memcpy(h + MACBINARY_NAME_OFFSET, f->name, nameLength);
  std::memcpy(h + MACBINARY_FILE_TYPE_OFFSET, f->type, 4);
  std::memcpy(h + MACBINARY_CREATOR_OFFSET, f->creator, 4);
  putBigEndian32(h + MACBINARY_DATA_LENGTH_OFFSET, f->dataLength);
  putBigEndian32(h + MACBINARY_RESOURCE_LENGTH_OFFSET, f->resourceLength);
  putBigEndian32(h + MACBINARY_CREATED_OFFSET, f->created);
  putBigEndian32(h + MACBINARY_MODIFIED_OFFSET, f->modified);
  if (f->version < 2) return;
  h[MACBINARY_WRITER_VERSION_OFFSET] = MACBINARY_II;
  h[MACBINARY_READER_VERSION_OFFSET] = MACBINARY_II;
  const uint16_t crc = macbinaryCrc(h, MACBINARY_CRC_OFFSET);
  h[MACBINARY_CRC_OFFSET] = uint8_t(crc >> 8);
  h[MACBINARY_CRC_OFFSET + 1] = uint8_t(crc);
}
