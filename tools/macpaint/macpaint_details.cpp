// The header reader of pntg info --verbose.
//
// MacBinary header (128 bytes, big-endian numbers):
//   0 version (0)  1 name length  2..64 name  65 type  69 creator
//   73 Finder flags  83 data fork length  87 resource fork length
//   91 creation date  95 modification date (seconds since 1904)
//   102 "mBIN" in MacBinary III  122 version that wrote it (129 for II,
//   130 for III)  124 CRC-16 (CCITT, XMODEM) of bytes 0..123, II and III only.
// MacBinary I has neither version byte nor CRC (bytes 99..127 are zero).
#include "macpaint/macpaint_details.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pntg/macpaint.h"
#include "pntg/packbits.h"

namespace pntg::tool {
namespace {

constexpr uint32_t kNameLength = 1, kName = 2, kNameMax = 63, kType = 65, kCreator = 69;
constexpr uint32_t kDataFork = 83, kResourceFork = 87, kCreated = 91, kModified = 95;
constexpr uint32_t kSignature = 102, kWriterVersion = 122, kCrc = 124, kCrcCovers = 124;
constexpr uint8_t kMacBinaryII = 129, kMacBinaryIII = 130;

uint32_t bigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// Printable ASCII as it is, every other byte as \xNN.
std::string text(const uint8_t* p, uint32_t n) {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7f && p[i] != '\\') {
      out += static_cast<char>(p[i]);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", p[i]);
      out += escaped;
    }
  }
  return out;
}

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection.
uint16_t crc16(const uint8_t* p, uint32_t n) {
  uint16_t crc = 0;
  for (uint32_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(p[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
  }
  return crc;
}

MacBinaryDetails readMacBinary(const uint8_t* h) {
  MacBinaryDetails d;
  uint16_t storedCrc = static_cast<uint16_t>(h[kCrc] << 8 | h[kCrc + 1]);
  bool signedIII =
      h[kSignature] == 'm' && h[kSignature + 1] == 'B' && h[kSignature + 2] == 'I' && h[kSignature + 3] == 'N';
  if (signedIII || h[kWriterVersion] >= kMacBinaryIII) {
    d.version = 3;
  } else if (h[kWriterVersion] >= kMacBinaryII || storedCrc != 0) {
    d.version = 2;
  } else {
    d.version = 1;
  }
  if (d.version > 1) d.crc = crc16(h, kCrcCovers) == storedCrc ? MacBinaryCrc::Right : MacBinaryCrc::Wrong;
  uint32_t nameLength = h[kNameLength] < kNameMax ? h[kNameLength] : kNameMax;
  d.name = text(h + kName, nameLength);
  d.type = text(h + kType, 4);
  d.creator = text(h + kCreator, 4);
  d.created = bigEndian32(h + kCreated);
  d.modified = bigEndian32(h + kModified);
  d.dataForkBytes = bigEndian32(h + kDataFork);
  d.resourceForkBytes = bigEndian32(h + kResourceFork);
  return d;
}

// The bytes after the packed rows that belong to nothing: those of the data
// fork after the rows, and those after the forks at the end of the file.
// The padding of each fork to a multiple of 128 bytes and the resource fork
// are parts of the MacBinary file, not trailing bytes. A data fork length
// that cannot be right (none, past the file, inside the rows) leaves every
// byte after the rows trailing.
uint32_t macBinaryTrailing(const MacBinaryDetails& m, uint32_t size, uint32_t packedEnd) {
  constexpr uint64_t kBlock = MACBINARY_HEADER_BYTES;
  const uint64_t dataEnd = kBlock + m.dataForkBytes;
  if (m.dataForkBytes == 0 || dataEnd > size || dataEnd < packedEnd) return size - packedEnd;
  auto padded = [](uint64_t n) { return (n + kBlock - 1) / kBlock * kBlock; };
  const uint64_t forksEnd = kBlock + padded(m.dataForkBytes) + padded(m.resourceForkBytes);
  return uint32_t(dataEnd - packedEnd + (size > forksEnd ? size - forksEnd : 0));
}

}  // namespace

FileDetails readDetails(const uint8_t* file, uint32_t size) {
  FileDetails d;
  int32_t offset = macpaintImageOffset(file, size);
  if (offset == 0) return d;
  d.macPaint = true;
  d.fileBytes = size;
  d.macBinary = offset == MACPAINT_MACBINARY_DATA_OFFSET;
  uint32_t header = d.macBinary ? MACBINARY_HEADER_BYTES : 0;
  if (d.macBinary) {
    // The type at offset 65 is enough to call a file MacBinary, so a short
    // file may end inside the header: read it as if zero-filled.
    uint8_t padded[MACBINARY_HEADER_BYTES] = {};
    std::memcpy(padded, file, std::min<uint32_t>(size, MACBINARY_HEADER_BYTES));
    d.macBinaryHeader = readMacBinary(padded);
  }
  if (size >= header + 4) d.version = bigEndian32(file + header);
  uint32_t patternsEnd = header + MACPAINT_PATTERN_OFFSET + MACPAINT_PATTERN_COUNT * MACPAINT_PATTERN_BYTES;
  for (uint32_t i = header + MACPAINT_PATTERN_OFFSET; i < patternsEnd && i < size; ++i) d.patterns |= file[i] != 0;

  auto dataOffset = static_cast<uint32_t>(offset);
  uint32_t available = size > dataOffset ? size - dataOffset : 0;
  std::vector<uint8_t> image(MACPAINT_IMAGE_BYTES + PACKBITS_OUTPUT_SLACK);
  MacPaintSalvage rows;
  macpaintSalvage(file + (available ? dataOffset : 0), available, image.data(), &rows);
  d.crossings = rows.crossings;
  d.rowsRecovered = rows.rowsRecovered;
  if (rows.bytesRecovered < MACPAINT_IMAGE_BYTES) {
    d.packing = Packing::Truncated;
  } else {
    d.packing = rows.crossings ? Packing::Stream : Packing::Rows;
    d.trailingBytes = d.macBinary ? macBinaryTrailing(d.macBinaryHeader, size, dataOffset + rows.packedBytes)
                                  : available - rows.packedBytes;
  }
  for (uint32_t i = 0; i < MACPAINT_IMAGE_BYTES; ++i) d.blackPixels += static_cast<uint64_t>(std::popcount(image[i]));
  return d;
}

const char* crcText(MacBinaryCrc crc) {
  switch (crc) {
    case MacBinaryCrc::Right: return "right";
    case MacBinaryCrc::Wrong: return "wrong";
    default: return "none";
  }
}

std::string formText(const FileDetails& f) {
  std::string form;
  if (f.macBinary) {
    static const char* const kNames[] = {"", "MacBinary I", "MacBinary II", "MacBinary III"};
    form = kNames[f.macBinaryHeader.version];
    if (f.macBinaryHeader.crc != MacBinaryCrc::None)
      form += std::string(" (CRC ") + crcText(f.macBinaryHeader.crc) + ")";
    form += ", ";
  } else {
    form = "bare, ";
  }
  return form + "MacPaint version " + std::to_string(f.version);
}

std::string macDateText(uint32_t seconds) {
  // Days to a civil date in the proleptic Gregorian calendar, counted from
  // 0000-03-01 so that leap days fall at the end of a year: 1970-01-01 is
  // day 719468 of that count, and 1904-01-01 lies 24107 days before it.
  constexpr int64_t kDay1904 = 719468 - 24107;
  int64_t days = seconds / 86400 + kDay1904;
  uint32_t time = seconds % 86400;
  int64_t era = days / 146097;
  int64_t dayOfEra = days - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  int64_t year = yearOfEra + era * 400 + (month <= 2);
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02u:%02u:%02u", static_cast<int>(year), static_cast<int>(month),
                static_cast<int>(day), time / 3600, time / 60 % 60, time % 60);
  return out;
}

}  // namespace pntg::tool
