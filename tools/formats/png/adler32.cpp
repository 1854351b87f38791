#include "formats/png/adler32.h"

#include <emmintrin.h>

#include <algorithm>

namespace pntg::tool {
namespace {

constexpr uint32_t kModulus = 65521;  // the largest prime below 2^16
// The most bytes whose sums cannot pass 2^32 before they are reduced:
// 255 n (n + 1) / 2 + (n + 1) (kModulus - 1) < 2^32, rounded down to a
// multiple of 16.
constexpr size_t kMostBeforeReduction = 5552;

inline uint32_t horizontalSum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return uint32_t(_mm_cvtsi128_si32(v));
}

}  // namespace

uint32_t adler32Update(uint32_t adler, const uint8_t* bytes, size_t count) {
  uint32_t a = adler & 0xffff, b = adler >> 16;
  const __m128i zero = _mm_setzero_si128();
  // Over a block of sixteen bytes x0..x15, B grows by 16 A + 16 x0 + 15
  // x1 + ... + x15, and A by their sum.
  const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (count >= 16) {
    const size_t blocks = std::min(count, kMostBeforeReduction) / 16;
    count -= blocks * 16;
    b += a * 16 * uint32_t(blocks);
    __m128i sums = zero;        // the bytes' sum, in two lanes
    __m128i sumsBefore = zero;  // the sums before each block, added up
    __m128i weighted = zero;    // the weighted bytes of each block
    for (size_t k = 0; k < blocks; ++k, bytes += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
      sumsBefore = _mm_add_epi32(sumsBefore, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(x, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), weightsLow));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), weightsHigh));
    }
    b += 16 * horizontalSum(sumsBefore) + horizontalSum(weighted);
    a += horizontalSum(sums);
    a %= kModulus;
    b %= kModulus;
  }
  for (; count > 0; --count) {
    a += *bytes++;
    b += a;
  }
  return (b % kModulus) << 16 | a % kModulus;
}

}  // namespace pntg::tool
