// The bounds-free PackBits row decoder, inline for the loader's row loop:
// a packet is stored in 16-byte steps, runs from one register holding the
// repeated byte, literals by 16-byte loads, with no check of the input's end.
// Runs and literals take separate paths: in real pages they mostly
// alternate, which the processor predicts well, and each path compiles to a
// few bare instructions. (Choosing the first store by a mask instead of a
// branch kept both values alive through every packet; with the few
// registers of 32-bit code that cost a third more time on line art.)
//
// It reads up to fastInputBytes(rowBytes) from the start of the row whatever the
// packets say, so the caller guarantees that many readable bytes; where the
// data itself ends sooner, a result that is complete within the data is
// exact, and any other result is to be had again from the checked decoder
// (packbitsDecodeRow). The output needs PACKBITS_OUTPUT_SLACK bytes beyond
// the row.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "pntg/packbits.h"

namespace pntg::packbits {

constexpr uint32_t kRepeatBase = 257;
constexpr uint8_t kFirstRepeat = 128;
constexpr uint32_t kChunk = 16;
static_assert(PACKBITS_OUTPUT_SLACK >= kChunk - 1);

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Every packet yields at least one byte for at most two bytes of input, so
// before a packet of a row starts, at most 2 x (bytes filled) input bytes
// were used; the packet reads its control byte and at most room + 15 bytes
// after it. Input of 2 x rowBytes + 16 bytes thus holds every byte a row can
// make the fast decoder read, whatever the packets say.
constexpr uint32_t fastInputBytes(uint32_t rowBytes) { return 2 * rowBytes + kChunk; }

inline PackBitsResult decodeRowFast(const uint8_t* input, uint8_t* output, uint32_t rowBytes) {
  const uint8_t* in = input;
  uint32_t filled = 0;
  while (filled < rowBytes) {
    const uint32_t control = in[0];
    uint8_t* out = output + filled;
    if (control >= kFirstRepeat) {
      const uint32_t n = kRepeatBase - control;
      if (n > rowBytes - filled) return {PACKBITS_OVERSHOOT, 0, filled, 0};
      const __m128i run = _mm_set1_epi8(static_cast<char>(in[1]));
      uint32_t i = 0;
      do store16(out + i, run);
      while ((i += kChunk) < n);
      in += 2;
      filled += n;
    } else {
      const uint32_t n = control + 1;
      if (n > rowBytes - filled) return {PACKBITS_OVERSHOOT, 0, filled, 0};
      uint32_t i = 0;
      do store16(out + i, load16(in + 1 + i));
      while ((i += kChunk) < n);
      in += n + 1;
      filled += n;
    }
  }
  return {PACKBITS_COMPLETE, static_cast<uint32_t>(in - input), filled, 0};
}

// The checked row decoder behind packbitsDecodeRow, for any input: reads no
// byte beyond `available`. Both give the same result wherever the input
// holds fastInputBytes (a test holds them to it).
PackBitsResult decodeRowChecked(const uint8_t* input, uint32_t available, uint8_t* output, uint32_t rowBytes);

}  // namespace pntg::packbits
