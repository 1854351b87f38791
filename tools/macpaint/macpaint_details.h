// What a MacPaint file holds beyond its pixels, for pntg info --verbose:
// the MacBinary header's fields, the MacPaint header, how the rows are
// packed and what the data decodes to. Read from the file's bytes alone.
#pragma once

#include <cstdint>
#include <string>

namespace pntg::tool {

enum class MacBinaryCrc { None, Right, Wrong };

struct MacBinaryDetails {
  int version = 0;  // 1, 2 or 3
  MacBinaryCrc crc = MacBinaryCrc::None;
  std::string name, type, creator;     // bytes outside printable ASCII as \xNN
  uint32_t created = 0, modified = 0;  // seconds since 1904 in the writer's local time; 0: unset
  uint32_t dataForkBytes = 0, resourceForkBytes = 0;
};

enum class Packing {
  Rows,       // every row packed on its own, as the format asks
  Stream,     // packets run across row ends
  Truncated,  // the data ends before the last row
};

struct FileDetails {
  bool macPaint = false;  // the header names a MacPaint file; nothing below is set otherwise
  bool macBinary = false;
  MacBinaryDetails macBinaryHeader;
  uint32_t fileBytes = 0;
  uint32_t version = 0;   // of the MacPaint header
  bool patterns = false;  // the pattern area holds any non-zero byte
  Packing packing = Packing::Rows;
  uint32_t crossings = 0;      // packets that run across row ends
  int32_t rowsRecovered = 0;   // whole rows the data reaches when read as one stream
  uint32_t trailingBytes = 0;  // bytes after the packet that completes the last row
  uint64_t blackPixels = 0;    // of what the data decodes to
};

FileDetails readDetails(const uint8_t* file, uint32_t size);

// "right", "wrong" or "none".
const char* crcText(MacBinaryCrc crc);
// The form in words: "bare, MacPaint version 2", "MacBinary II (CRC right),
// MacPaint version 2".
std::string formText(const FileDetails& details);

// A Macintosh date (seconds since 1904-01-01) as "YYYY-MM-DD HH:MM:SS".
std::string macDateText(uint32_t seconds);

}  // namespace pntg::tool
