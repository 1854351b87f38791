// PackBits packing of MacPaint rows.
//
// A row is written as packets, each a control byte c and its data:
//   c = 0..127    literal: the next c + 1 bytes are copied (1 to 128 bytes)
//   c = 129..255  repeat: the next byte stands for 257 - c copies (2 to 128)
//   c = 128       never written
// Packets never cross a row end, so every row packs on its own. Every pair
// of equal neighbours starts a repeat, even a run of two, and literal bytes
// are flushed only when a run begins or the row ends: literals hold 1 to 72
// bytes, repeats 2 to 72. The all-white row packs as B9 00 (a repeat of 72),
// the row 00 00 00 + 69 x FF as FE 00 BC FF.
#include "filter/packbits_encode.h"

#include <cstring>

namespace pntg {
namespace {

constexpr int32_t kRow = macpaint::kRowBytes;

// Emits the literal packet of the `count` bytes before `end`.
uint8_t* emitLiteral(uint8_t* out, const uint8_t* end, int32_t count, uint8_t mask) {
  *out++ = static_cast<uint8_t>(count - 1);
  for (const uint8_t* p = end - count; p < end; ++p) *out++ = *p ^ mask;
  return out;
}

}  // namespace

int32_t packRow(const uint8_t* row, bool invert, uint8_t* out) {
  const uint8_t mask = invert ? 0xFF : 0x00;
  uint8_t* start = out;
  int32_t pending = 0;  // literal bytes waiting before row[pos]
  int32_t pos = 0;
  while (pos < kRow) {
    // Equal neighbours after row[pos]; the run ends at row[71] at the latest.
    int32_t k = 0;
    while (pos + k < kRow - 1 && row[pos + k] == row[pos + k + 1]) ++k;
    if (k == 0) {
      ++pending;
      ++pos;
      continue;
    }
    if (pending > 0) out = emitLiteral(out, row + pos, pending, mask);
    pending = 0;
    *out++ = static_cast<uint8_t>(256 - k);  // k + 1 copies
    *out++ = row[pos] ^ mask;
    pos += k + 1;
  }
  if (pending > 0) out = emitLiteral(out, row + kRow, pending, mask);
  return static_cast<int32_t>(out - start);
}

}  // namespace pntg
