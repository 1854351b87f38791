// PackBits, as MacPaint packs each row: a control byte c, then
//   c = 0..127    a literal packet: the next c + 1 bytes are copied;
//   c = 128..255  a repeat packet: the next byte is written 257 - c times
//                 (255 gives 2, 129 gives 128). 128, a no-op in some
//                 PackBits variants, follows the same rule here: 129 bytes,
//                 more than any 72-byte row can take, so it always
//                 overshoots.
// A row's packets add up to exactly its length; packets never cross into
// the next row, which starts at the byte after the row's last packet. Some
// writers broke that rule and packed the whole image as one stream, so a
// stream decoder sits beside the row decoder for recovering such files.
#include "pntg/packbits.h"

#include <cstring>

#include "pntg/packbits_fast.h"

namespace pntg::packbits {

namespace {

// Writes n (1..) copies of value; may write up to 15 bytes past n.
inline void fillRun(uint8_t* out, uint8_t value, uint32_t n) {
  __m128i run = _mm_set1_epi8(static_cast<char>(value));
  for (uint32_t i = 0; i < n; i += kChunk) store16(out + i, run);
}

// The decoder near the end of the input, and for streams: every read
// checked. A row refuses a packet that would pass its end; a stream cuts the
// packet that reaches the end of the output and counts packets that run
// from one row into the next.
template <bool kStream>
PackBitsResult decodeChecked(const uint8_t* input, uint32_t available, uint8_t* output, uint32_t outputBytes,
                             uint32_t rowBytes) {
  const uint8_t* in = input;
  const uint8_t* end = input + available;
  PackBitsResult result = {PACKBITS_COMPLETE, 0, 0, 0};
  while (result.filled < outputBytes) {
    const uint8_t* packet = in;
    auto truncated = [&] {
      result.status = PACKBITS_TRUNCATED;
      result.consumed = static_cast<uint32_t>(packet - input);
      return result;
    };
    if (in == end) return truncated();
    uint8_t control = *in++;
    bool repeat = control >= kFirstRepeat;
    uint32_t n = repeat ? kRepeatBase - control : control + 1u;
    uint32_t room = outputBytes - result.filled;
    if (!kStream && n > room) {
      result.status = PACKBITS_OVERSHOOT;
      result.consumed = 0;
      return result;
    }
    uint32_t kept = n < room ? n : room;
    uint32_t left = static_cast<uint32_t>(end - in);
    if (repeat) {
      if (left == 0) return truncated();
      fillRun(output + result.filled, *in++, kept);
    } else {
      if (left < kept) return truncated();
      std::memcpy(output + result.filled, in, kept);
      in += n < left ? n : left;
    }
    // A packet crosses when it ends in a later row than it starts in, or is
    // cut at the end of the output.
    if (kStream && (kept < n || result.filled / rowBytes != (result.filled + kept - 1) / rowBytes)) {
      ++result.crossings;
    }
    result.filled += kept;
  }
  result.consumed = static_cast<uint32_t>(in - input);
  return result;
}

}  // namespace

PackBitsResult decodeRowChecked(const uint8_t* input, uint32_t available, uint8_t* output, uint32_t rowBytes) {
  return decodeChecked<false>(input, available, output, rowBytes, rowBytes);
}

}  // namespace pntg::packbits

extern "C" PackBitsResult packbitsDecodeRow(const uint8_t* input, uint32_t available, uint8_t* output,
                                            uint32_t rowBytes) {
  using namespace pntg::packbits;
  if (available >= fastInputBytes(rowBytes)) return decodeRowFast(input, output, rowBytes);
  return decodeRowChecked(input, available, output, rowBytes);
}

extern "C" PackBitsResult packbitsDecodeStream(const uint8_t* input, uint32_t available, uint8_t* output,
                                               uint32_t outputBytes, uint32_t rowBytes) {
  if (rowBytes == 0) rowBytes = outputBytes;
  return pntg::packbits::decodeChecked<true>(input, available, output, outputBytes, rowBytes);
}
