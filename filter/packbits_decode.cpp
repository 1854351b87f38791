// PackBits, as MacPaint packs each row: a control byte c, then
//   c = 0..127    a literal packet: the next c + 1 bytes are copied;
//   c = 128..255  a repeat packet: the next byte is written 257 - c times
//                 (255 gives 2, 129 gives 128). 128, a no-op in some
//                 PackBits variants, follows the same rule here: 129 bytes,
//                 more than any 72-byte row can take, so it always
//                 overshoots.
// A row's packets add up to exactly its length; packets never cross into
// the next row, which starts at the byte after the row's last packet.
#include "filter/packbits_decode.h"

#include <cstring>

namespace pntg::packbits {

namespace {

constexpr uint32_t kRepeatBase = 257;
constexpr uint8_t kFirstRepeat = 128;
constexpr uint64_t kByteSpread = 0x0101010101010101ull;

// Writes n (1..) copies of value in 8-byte stores; may write up to 7 bytes
// past n.
inline void fillRun(uint8_t* out, uint8_t value, uint32_t n) {
  uint64_t word = value * kByteSpread;
  for (uint32_t i = 0; i < n; i += 8) std::memcpy(out + i, &word, 8);
}

// Copies n bytes; in 8-byte steps when the input holds 8 bytes past each
// step, so the copy never reads beyond `inputEnd`.
inline void copyLiteral(uint8_t* out, const uint8_t* in, uint32_t n, const uint8_t* inputEnd) {
  if (static_cast<uint32_t>(inputEnd - in) >= n + 7) {
    for (uint32_t i = 0; i < n; i += 8) std::memcpy(out + i, in + i, 8);
  } else {
    std::memcpy(out, in, n);
  }
}

}  // namespace

RowResult decodeRow(const uint8_t* input, uint32_t available, uint8_t* output, uint32_t rowBytes) {
  const uint8_t* in = input;
  const uint8_t* end = input + available;
  uint32_t filled = 0;
  while (filled < rowBytes) {
    if (in == end) return {RowStatus::Truncated, 0};
    uint8_t control = *in++;
    uint32_t room = rowBytes - filled;
    if (control >= kFirstRepeat) {
      uint32_t n = kRepeatBase - control;
      if (n > room) return {RowStatus::Overshoot, 0};
      if (in == end) return {RowStatus::Truncated, 0};
      fillRun(output + filled, *in++, n);
      filled += n;
    } else {
      uint32_t n = control + 1u;
      if (n > room) return {RowStatus::Overshoot, 0};
      if (static_cast<uint32_t>(end - in) < n) return {RowStatus::Truncated, 0};
      copyLiteral(output + filled, in, n, end);
      in += n;
      filled += n;
    }
  }
  return {RowStatus::Complete, static_cast<uint32_t>(in - input)};
}

}  // namespace pntg::packbits
