// The header reader of pntg info --verbose: the MacBinary header's fields
// (pntg/macbinary.h), the MacPaint header and what the data decodes to.
#include "macpaint/macpaint_details.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pntg/macbinary.h"
#include "pntg/macpaint.h"
#include "pntg/packbits.h"

namespace pntg::tool {
namespace {

uint32_t bigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// Printable ASCII as it is, every other byte as \xNN.
std::string text(const char* p, uint32_t n) {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(p[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += p[i];
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

MacBinaryDetails readMacBinary(const uint8_t* h) {
  MacBinaryHeader fields;
  macbinaryRead(h, &fields);
  MacBinaryDetails d;
  d.version = fields.version;
  if (d.version > 1) d.crc = fields.crcRight ? MacBinaryCrc::Right : MacBinaryCrc::Wrong;
  d.name = text(fields.name, fields.nameLength);
  d.type = text(fields.type, 4);
  d.creator = text(fields.creator, 4);
  d.created = fields.created;
  d.modified = fields.modified;
  d.dataForkBytes = fields.dataLength;
  d.resourceForkBytes = fields.resourceLength;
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
  // day 719468 of that count.
  constexpr int64_t kDay1904 = 719468 - MACBINARY_EPOCH_TO_1970 / 86400;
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
