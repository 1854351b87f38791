/*
 * Mixes two rows of 8-bit samples into a third as (a * from + b * to) over the divisor, sixteen at
 * a time in 16-bit lanes, then the leftover samples singly.
 */
#include "resize/blend_rows.h"

#include <emmintrin.h>

namespace pntg {

// 255 * (a + b) must fit in 16 bits, as the lanes drop higher bits; weights 3 and 1 on samples 10
// and 20 sum to 50.
void blendRows8(const uint8_t* from, const uint8_t* to, uint8_t* out, int32_t n, uint32_t a, uint32_t b,
                const SmallDivider& divide) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(a)), wb = _mm_set1_epi16(static_cast<int16_t>(b));
  const __m128i shift = _mm_cvtsi32_si128(divide.log2());
  // A power of two divides by the shift alone (its multiplier is 2^16).
  const bool power = divide.multiplier() == (uint32_t{1} << 16);
  const __m128i multiplier = _mm_set1_epi16(static_cast<int16_t>(divide.multiplier() & 0xFFFF));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    __m128i low =
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), wa), _mm_mullo_epi16(_mm_unpacklo_epi8(w, zero), wb));
    __m128i high =
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), wa), _mm_mullo_epi16(_mm_unpackhi_epi8(w, zero), wb));
    // A multiplier of 2^16 is masked to 0 in the lanes, so multiplying by it would zero every sum.
    if (!power) {
      low = _mm_mulhi_epu16(low, multiplier);
      high = _mm_mulhi_epu16(high, multiplier);
    }
    low = _mm_srl_epi16(low, shift);
    high = _mm_srl_epi16(high, shift);
    // The pack clamps at 255 while the scalar cast below wraps, so both agree only for quotients
    // that fit a byte.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(divide(a * from[i] + b * to[i]));
}

}  // namespace pntg
