#include "macpaint/macpaint_container.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>

namespace pntg::tool {
namespace {

// MacBinary II header fields.
constexpr size_t kHeaderBytes = 128;
constexpr size_t kNameLength = 1, kName = 2, kMaxName = 63;
constexpr size_t kType = 65, kCreator = 69;
constexpr size_t kDataLength = 83, kResourceLength = 87, kCreated = 91, kModified = 95;
constexpr size_t kWriterVersion = 122, kReaderVersion = 123, kCrc = 124;
constexpr uint8_t kMacBinaryII = 129;
// Seconds from 1904-01-01, the Macintosh's epoch, to 1970-01-01.
constexpr int64_t kMacEpochOffset = 2082844800;

void putBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// CRC-16 of the CCITT polynomial x^16 + x^12 + x^5 + 1 (0x1021), from 0,
// most significant bit first: the CRC of MacBinary II (as of XMODEM). A
// byte at a time through a table of what each byte does to the top of the
// CRC.
constexpr std::array<uint16_t, 256> kCrcTable = [] {
  std::array<uint16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    uint16_t crc = uint16_t(byte << 8);
    for (int i = 0; i < 8; ++i) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    table[size_t(byte)] = crc;
  }
  return table;
}();

uint16_t crc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (uint8_t b : bytes) crc = uint16_t(crc << 8 ^ kCrcTable[(crc >> 8 ^ b) & 0xFF]);
  return crc;
}

// Writes the MacBinary II header over the first 128 bytes of *file, for the
// MacPaint file behind them, and pads that to a multiple of 128 bytes.
void writeMacBinary(std::vector<uint8_t>* file, const std::string& name, uint32_t macTime) {
  const size_t paintBytes = file->size() - kHeaderBytes;
  uint8_t* h = file->data();
  std::fill_n(h, kHeaderBytes, 0);
  std::string macName = name.substr(0, kMaxName);
  for (char& c : macName)
    if (c == ':') c = '-';  // the Macintosh's folder separator
  if (macName.empty()) macName = "untitled";
  h[kNameLength] = uint8_t(macName.size());
  std::copy(macName.begin(), macName.end(), h + kName);
  std::copy_n("PNTGMPNT", 8, h + kType);
  static_assert(kCreator == kType + 4);
  putBigEndian32(h + kDataLength, uint32_t(paintBytes));
  putBigEndian32(h + kResourceLength, 0);
  putBigEndian32(h + kCreated, macTime);
  putBigEndian32(h + kModified, macTime);
  h[kWriterVersion] = kMacBinaryII;
  h[kReaderVersion] = kMacBinaryII;
  const uint16_t crc = crc16(std::span<const uint8_t>(h, kCrc));
  h[kCrc] = uint8_t(crc >> 8);
  h[kCrc + 1] = uint8_t(crc);
  file->resize(kHeaderBytes + (paintBytes + kHeaderBytes - 1) / kHeaderBytes * kHeaderBytes, 0);
}

}  // namespace

std::span<const uint8_t> toContainer(Container container, std::vector<uint8_t>* file, const std::string& name,
                                     uint32_t macTime) {
  if (container == Container::Module || file->size() < kHeaderBytes) return *file;
  if (container == Container::Bare) return std::span<const uint8_t>(*file).subspan(kHeaderBytes);
  writeMacBinary(file, name, macTime);
  return *file;
}

uint32_t macTimeNow() {
  int64_t now = int64_t(std::time(nullptr));
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) now = std::strtoll(epoch, nullptr, 10);
  return uint32_t(now + kMacEpochOffset);
}

}  // namespace pntg::tool
