// Constant tables of the run codec, each built by its rule at compile time.
//
//   byteRuns[v], byteRunCount[v]  the maximal runs of equal bits of byte v,
//                                 read from the most significant bit:
//                                 0x00 -> 8; 0x80 -> 1,7; 0x0F -> 4,4;
//                                 0x55 -> 1,1,1,1,1,1,1,1
//   topBits[n]                    the byte with its n top bits set, n 0..7:
//                                 0x00, 0x80, 0xC0, ..., 0xFE
//   fromBit[p]                    0xFF >> p: the bits from bit position p
//                                 (0 = most significant) to the end
#pragma once

#include <array>
#include <cstdint>

namespace pntg::run {

struct ByteRunTable {
  std::array<std::array<uint8_t, 8>, 256> runs{};
  std::array<uint8_t, 256> count{};
};

constexpr ByteRunTable makeByteRuns() {
  ByteRunTable table;
  for (int v = 0; v < 256; ++v) {
    int n = 0;
    int length = 1;
    for (int bit = 6; bit >= 0; --bit) {
      if (((v >> bit) & 1) == ((v >> (bit + 1)) & 1)) {
        ++length;
      } else {
        table.runs[v][n++] = static_cast<uint8_t>(length);
        length = 1;
      }
    }
    table.runs[v][n++] = static_cast<uint8_t>(length);
    table.count[v] = static_cast<uint8_t>(n);
  }
  return table;
}

inline constexpr ByteRunTable kByteRunTable = makeByteRuns();
inline constexpr const auto& byteRuns = kByteRunTable.runs;
inline constexpr const auto& byteRunCount = kByteRunTable.count;

constexpr std::array<uint8_t, 8> makeTopBits() {
  std::array<uint8_t, 8> table{};
  for (int n = 0; n < 8; ++n) table[n] = static_cast<uint8_t>(0xFF00 >> n);
  return table;
}
inline constexpr std::array<uint8_t, 8> topBits = makeTopBits();

constexpr std::array<uint8_t, 8> makeFromBit() {
  std::array<uint8_t, 8> table{};
  for (int p = 0; p < 8; ++p) table[p] = static_cast<uint8_t>(0xFF >> p);
  return table;
}
inline constexpr std::array<uint8_t, 8> fromBit = makeFromBit();

static_assert(byteRunCount[0x00] == 1 && byteRuns[0x00][0] == 8);
static_assert(byteRunCount[0x80] == 2 && byteRuns[0x80][0] == 1 && byteRuns[0x80][1] == 7);
static_assert(byteRunCount[0x0F] == 2 && byteRuns[0x0F][0] == 4 && byteRuns[0x0F][1] == 4);
static_assert(byteRunCount[0x55] == 8 && byteRuns[0x55][7] == 1);
static_assert(topBits[0] == 0x00 && topBits[1] == 0x80 && topBits[7] == 0xFE);
static_assert(fromBit[0] == 0xFF && fromBit[7] == 0x01);

}  // namespace pntg::run
