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

#include <emmintrin.h>

#include <cstring>

namespace pntg::packbits {

namespace {

constexpr uint32_t kRepeatBase = 257;
constexpr uint8_t kFirstRepeat = 128;

// Packets are written in 16-byte SSE2 stores (the build targets SSE2):
// runs from one register of the repeated byte, literals by 16-byte loads.
constexpr uint32_t kChunk = 16;
static_assert(PACKBITS_OUTPUT_SLACK >= kChunk - 1);

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Writes n (1..) copies of value; may write up to 15 bytes past n.
inline void fillRun(uint8_t* out, uint8_t value, uint32_t n) {
  __m128i run = _mm_set1_epi8(static_cast<char>(value));
  for (uint32_t i = 0; i < n; i += kChunk) store16(out + i, run);
}

// Every packet yields at least one byte for at most two bytes of input, so
// before a packet of a row starts, at most 2 x (bytes filled) input bytes
// were used; the packet reads its control byte and at most room + 15 bytes
// after it. Input of 2 x rowBytes + 16 bytes thus holds every byte a row can
// make the fast decoder read, whatever the packets say.
constexpr uint32_t fastInputBytes(uint32_t rowBytes) { return 2 * rowBytes + kChunk; }

// The row decoder for input that holds fastInputBytes: no input bounds
// checks, and the first 16 bytes of every packet, run or literal, written by
// one store chosen without a branch; longer packets go on in 16-byte steps.
PackBitsResult decodeRowFast(const uint8_t* input, uint8_t* output, uint32_t rowBytes) {
  const uint8_t* in = input;
  uint32_t filled = 0;
  while (filled < rowBytes) {
    uint32_t control = in[0];
    bool repeat = control >= kFirstRepeat;
    uint32_t n = repeat ? kRepeatBase - control : control + 1;
    if (n > rowBytes - filled) return {PACKBITS_OVERSHOOT, 0, filled, 0};
    __m128i literal = load16(in + 1);
    __m128i run = _mm_set1_epi8(static_cast<char>(in[1]));
    __m128i useRun = _mm_set1_epi8(repeat ? -1 : 0);
    uint8_t* out = output + filled;
    store16(out, _mm_or_si128(_mm_and_si128(useRun, run), _mm_andnot_si128(useRun, literal)));
    for (uint32_t i = kChunk; i < n; i += kChunk) store16(out + i, repeat ? run : load16(in + 1 + i));
    in += repeat ? 2 : n + 1;
    filled += n;
  }
  return {PACKBITS_COMPLETE, static_cast<uint32_t>(in - input), filled, 0};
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

}  // namespace pntg::packbits

extern "C" PackBitsResult packbitsDecodeRow(const uint8_t* input, uint32_t available, uint8_t* output,
                                            uint32_t rowBytes) {
  using namespace pntg::packbits;
  if (available >= fastInputBytes(rowBytes)) return decodeRowFast(input, output, rowBytes);
  return decodeChecked<false>(input, available, output, rowBytes, rowBytes);
}

extern "C" PackBitsResult packbitsDecodeStream(const uint8_t* input, uint32_t available, uint8_t* output,
                                               uint32_t outputBytes, uint32_t rowBytes) {
  if (rowBytes == 0) rowBytes = outputBytes;
  return pntg::packbits::decodeChecked<true>(input, available, output, outputBytes, rowBytes);
}
