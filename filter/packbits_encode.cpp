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

constexpr int32_t kRow = pntg::macpaint::kRowBytes;

// Emits the literal packet of `count` bytes from `from`.
uint8_t* emitLiteral(uint8_t* out, const uint8_t* from, int32_t count, uint8_t mask) {
  *out++ = static_cast<uint8_t>(count - 1);
  for (int32_t i = 0; i < count; ++i) *out++ = from[i] ^ mask;
  return out;
}

// The end of the run of bytes equal to row[start], looking four at a time
// through the long runs that drawings are mostly made of.
int32_t runEnd(const uint8_t* row, int32_t start) {
  const uint8_t value = row[start];
  const uint32_t word = value * 0x01010101u;
  int32_t end = start + 1;
  for (uint32_t w; end + 4 <= kRow && (std::memcpy(&w, row + end, 4), w == word);) end += 4;
  while (end < kRow && row[end] == value) ++end;
  return end;
}

// The first position from `from` on whose byte equals the next one (71
// when there is none): four neighbour pairs are compared at once, a zero
// byte in their difference marking an equal pair.
int32_t firstPair(const uint8_t* row, int32_t from) {
  int32_t i = from;
  for (uint32_t a, b; i + 5 <= kRow; i += 4) {
    std::memcpy(&a, row + i, 4);
    std::memcpy(&b, row + i + 1, 4);
    uint32_t x = a ^ b;
    if ((x - 0x01010101u) & ~x & 0x80808080u) break;
  }
  while (i < kRow - 1 && row[i] != row[i + 1]) ++i;
  return i;
}

}  // namespace

int32_t packRow(const uint8_t* row, bool invert, uint8_t* out) {
  const uint8_t mask = invert ? 0xFF : 0x00;
  uint8_t* start = out;
  int32_t pos = 0;
  while (pos < kRow) {
    // Literal bytes run up to the first pair of equal neighbours.
    int32_t pair = firstPair(row, pos);
    if (pair == kRow - 1) {
      out = emitLiteral(out, row + pos, kRow - pos, mask);
      break;
    }
    if (pair > pos) out = emitLiteral(out, row + pos, pair - pos, mask);
    int32_t end = runEnd(row, pair);
    *out++ = static_cast<uint8_t>(257 - (end - pair));  // end - pair copies, 2 to 72
    *out++ = row[pair] ^ mask;
    pos = end;
  }
  return static_cast<int32_t>(out - start);
}

}  // namespace pntg
