// The PNG CRC-32 (crc32.h), by folding.
//
// Over GF(2), the CRC is the remainder of the message (times x^32) modulo
// the polynomial P. Folding keeps four 128-bit lanes of the message; a
// lane is moved 512 bits further on by multiplying its two halves by x^k
// mod P for the right k and adding the next 64 bytes, until the message
// ends; then the lanes are folded into one, the one into 64 bits and 32,
// and a Barrett reduction gives the remainder. In the bit-reflected order
// of this CRC, the constants below are those powers of x, reflected, and P
// with its Barrett quotient floor(x^64 / P).
#include "formats/png/crc32.h"

#include <zlib.h>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>
#endif

namespace pntg::tool {
namespace {

#if defined(__i386__) || defined(__x86_64__)

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// `lane` moved on by the distance the pair of constants `k` stands for,
// plus `next`.
__attribute__((target("pclmul"))) inline __m128i foldOn(__m128i lane, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)), next);
}

// The CRC register (not inverted) after `count` more bytes, a multiple of
// 16 and at least 64.
__attribute__((target("pclmul"))) uint32_t foldedCrc(uint32_t crc, const uint8_t* p, size_t count) {
  const __m128i by512 = _mm_set_epi32(0x1, int(0xC6E41596), 0x1, 0x54442BD4);
  const __m128i by128 = _mm_set_epi32(0x0, int(0xCCAA009E), 0x1, 0x751997D0);
  const __m128i by32 = _mm_set_epi32(0, 0, 0x1, 0x63CD6124);
  const __m128i barrett = _mm_set_epi32(0x1, int(0xF7011641), 0x1, int(0xDB710641));  // quotient, P
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

  __m128i l0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
  __m128i l1 = load(p + 16), l2 = load(p + 32), l3 = load(p + 48);
  for (p += 64, count -= 64; count >= 64; p += 64, count -= 64) {
    l0 = foldOn(l0, by512, load(p));
    l1 = foldOn(l1, by512, load(p + 16));
    l2 = foldOn(l2, by512, load(p + 32));
    l3 = foldOn(l3, by512, load(p + 48));
  }
  __m128i x = foldOn(foldOn(foldOn(l0, by128, l1), by128, l2), by128, l3);
  for (; count >= 16; p += 16, count -= 16) x = foldOn(x, by128, load(p));
  // 128 bits to 64, to 32 more than the remainder, then the reduction.
  x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(by128, x, 0x01));
  x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32), by32, 0x00));
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
  return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, q), 4)));
}

bool canFold() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul");
}

#endif

}  // namespace

uint32_t crc32Update(uint32_t crc, const uint8_t* bytes, size_t count) {
#if defined(__i386__) || defined(__x86_64__)
  static const bool folding = canFold();
  if (folding && count >= 64) {
    const size_t folded = count & ~size_t{15};
    crc = ~foldedCrc(~crc, bytes, folded);
    bytes += folded;
    count -= folded;
  }
#endif
  return uint32_t(crc32(crc, bytes, uInt(count)));
}

}  // namespace pntg::tool
