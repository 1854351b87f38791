// PNG's row filters undone, with SSE2 for the filters that run across a
// row: Up sixteen bytes at a time, and Sub, Average and Paeth a pixel at a
// time for pixels of 3 to 8 bytes, each pixel's channels in one register
// (each pixel depends on the one to its left, so the pixel is the step).
// Paeth takes SSE4.1's absolute values and blends where the processor has
// them, which shortens the steps from one pixel to the next. Narrower
// pixels take the plain loops.
#include "formats/png/png_unfilter.h"

#include <emmintrin.h>
#include <smmintrin.h>

#include <cstdlib>
#include <cstring>

namespace pntg::tool {
namespace {

enum FilterType : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// The predictor of Paeth's filter: of left (a), above (b) and above-left
// (c), the one nearest to a + b - c, ties going to a, then b.
inline int paethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

void unfilterUp(const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes) {
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, b));
  }
  for (; i < bytes; ++i) out[i] = uint8_t(in[i] + prior[i]);
}

// The plain loops, for any pixel size.
void unfilterPlain(uint8_t type, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes, size_t bpp) {
  const size_t first = bpp < bytes ? bpp : bytes;  // the first pixel has nothing to its left
  switch (type) {
    case kSub:
      std::memcpy(out, in, first);
      for (size_t i = first; i < bytes; ++i) out[i] = uint8_t(in[i] + out[i - bpp]);
      return;
    case kAverage:
      for (size_t i = 0; i < first; ++i) out[i] = uint8_t(in[i] + prior[i] / 2);
      for (size_t i = first; i < bytes; ++i) out[i] = uint8_t(in[i] + (out[i - bpp] + prior[i]) / 2);
      return;
    case kPaeth:
      for (size_t i = 0; i < first; ++i) out[i] = uint8_t(in[i] + prior[i]);
      for (size_t i = first; i < bytes; ++i)
        out[i] = uint8_t(in[i] + paethPredictor(out[i - bpp], prior[i], prior[i - bpp]));
      return;
  }
}

// One pixel's bytes widened to 16-bit lanes: 4 bytes loaded for pixels of
// 3 and 4 bytes, 8 for wider ones (the lanes past the pixel are ignored).
template <size_t Bpp>
inline __m128i loadPixel(const uint8_t* p) {
  __m128i bytes;
  if constexpr (Bpp <= 4) {
    int32_t word;
    std::memcpy(&word, p, 4);
    bytes = _mm_cvtsi32_si128(word);
  } else {
    bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
  return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

// Stores the pixel in the low bytes of the 16-bit lanes of v: exactly its
// bytes, or (Whole) as many as were loaded, the bytes past the pixel being
// those of the next pixel, which is stored after it.
template <size_t Bpp, bool Whole = false>
inline void storePixel(uint8_t* p, __m128i v) {
  const __m128i bytes = _mm_packus_epi16(v, v);
  if constexpr (Bpp <= 4) {
    const int32_t word = _mm_cvtsi128_si32(bytes);
    std::memcpy(p, &word, Whole ? 4 : Bpp);
  } else if constexpr (Whole || Bpp == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
  } else {
    alignas(16) uint8_t held[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(held), bytes);
    std::memcpy(p, held, Bpp);
  }
}

// Sub and Average a pixel at a time. Sums are taken in 16-bit lanes and wrap
// to a byte as they are stored.
template <size_t Bpp>
void unfilterPixels(uint8_t type, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes) {
  const __m128i lowByte = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();  // left of the first pixel
  for (size_t i = 0; i < bytes; i += Bpp) {
    const __m128i x = loadPixel<Bpp>(in + i);
    __m128i d;
    if (type == kSub) {
      d = _mm_add_epi16(x, a);
    } else {
      const __m128i b = loadPixel<Bpp>(prior + i);
      d = _mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
    }
    a = _mm_and_si128(d, lowByte);
    if (i + Bpp < bytes) storePixel<Bpp, true>(out + i, a);
    else storePixel<Bpp>(out + i, a);
  }
}

// The two steps of Paeth's filter that SSE4.1 does in one instruction each
// (pabsw, pblendvb), on 16-bit lanes.
struct Sse2 {
  static __m128i distance(__m128i p, __m128i q) { return _mm_max_epi16(_mm_sub_epi16(p, q), _mm_sub_epi16(q, p)); }
  static __m128i select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
  }
};
struct Sse41 {
  __attribute__((target("sse4.1"))) static __m128i distance(__m128i p, __m128i q) {
    return _mm_abs_epi16(_mm_sub_epi16(p, q));
  }
  __attribute__((target("sse4.1"))) static __m128i select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_blendv_epi8(ifClear, ifSet, mask);
  }
};

// Paeth a pixel at a time, with as little as can be between one pixel and
// the next. The distances are pa = |b - c|, pb = |a - c| and
// pc = |a + b - 2c| = |a - (2c - b)|; the pixel is x + a, x + b or x + c
// (each a byte), and only pb, pc and x + a wait for a.
template <size_t Bpp, class Isa>
inline void paethPixels(const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes) {
  const __m128i lowByte = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128(), c = a;  // left and above-left of the first pixel
  for (size_t i = 0; i < bytes; i += Bpp) {
    const __m128i x = loadPixel<Bpp>(in + i), b = loadPixel<Bpp>(prior + i);
    const __m128i pa = Isa::distance(b, c), twoCLessB = _mm_sub_epi16(_mm_add_epi16(c, c), b);
    const __m128i xb = _mm_and_si128(_mm_add_epi16(x, b), lowByte), xc = _mm_and_si128(_mm_add_epi16(x, c), lowByte);
    const __m128i pb = Isa::distance(a, c), pc = Isa::distance(a, twoCLessB);
    const __m128i xa = _mm_and_si128(_mm_add_epi16(x, a), lowByte);
    // a unless pb or pc is smaller than pa; then b unless pc is smaller than pb.
    const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc)), takeC = _mm_cmpgt_epi16(pb, pc);
    a = Isa::select(notA, Isa::select(takeC, xc, xb), xa);
    c = b;
    if (i + Bpp < bytes) storePixel<Bpp, true>(out + i, a);
    else storePixel<Bpp>(out + i, a);
  }
}

using PaethRow = void (*)(const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes);

template <size_t Bpp>
void paethSse2(const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes) {
  paethPixels<Bpp, Sse2>(in, prior, out, bytes);
}
template <size_t Bpp>
__attribute__((target("sse4.1"), flatten)) void paethSse41(const uint8_t* in, const uint8_t* prior, uint8_t* out,
                                                           size_t bytes) {
  paethPixels<Bpp, Sse41>(in, prior, out, bytes);
}

// Paeth's loop for pixels of `bpp` bytes (3, 4, 6 or 8), or null.
PaethRow paethFor(uint32_t bpp, bool sse41) {
  switch (bpp) {
    case 3: return sse41 ? paethSse41<3> : paethSse2<3>;
    case 4: return sse41 ? paethSse41<4> : paethSse2<4>;
    case 6: return sse41 ? paethSse41<6> : paethSse2<6>;
    case 8: return sse41 ? paethSse41<8> : paethSse2<8>;
    default: return nullptr;
  }
}

bool unfilterWith(bool sse41, uint8_t type, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes,
                  uint32_t bpp) {
  switch (type) {
    case kNone: std::memcpy(out, in, bytes); return true;
    case kUp: unfilterUp(in, prior, out, bytes); return true;
    case kSub:
    case kAverage:
    case kPaeth: break;
    default: return false;
  }
  if (type == kPaeth) {
    if (const PaethRow paeth = paethFor(bpp, sse41)) {
      paeth(in, prior, out, bytes);
      return true;
    }
  }
  switch (bpp) {
    case 3: unfilterPixels<3>(type, in, prior, out, bytes); break;
    case 4: unfilterPixels<4>(type, in, prior, out, bytes); break;
    case 6: unfilterPixels<6>(type, in, prior, out, bytes); break;
    case 8: unfilterPixels<8>(type, in, prior, out, bytes); break;
    default: unfilterPlain(type, in, prior, out, bytes, bpp);
  }
  return true;
}

}  // namespace

bool unfilterRow(uint8_t type, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes, uint32_t bpp) {
  static const bool sse41 = __builtin_cpu_supports("sse4.1");
  return unfilterWith(sse41, type, in, prior, out, bytes, bpp);
}

bool unfilterRowSse2(uint8_t type, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes, uint32_t bpp) {
  return unfilterWith(false, type, in, prior, out, bytes, bpp);
}

}  // namespace pntg::tool
