// PNG's row filters undone, with SSE2 for the filters that run across a
// row: Up sixteen bytes at a time, and Sub, Average and Paeth a pixel at a
// time for pixels of 3 to 8 bytes, each pixel's channels in one register
// (each pixel depends on the one to its left, so the pixel is the step).
// Narrower pixels take the plain loops.
#include "formats/png/png_unfilter.h"

#include <emmintrin.h>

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

// Stores the pixel in the low bytes of the 16-bit lanes of v.
template <size_t Bpp>
inline void storePixel(uint8_t* p, __m128i v) {
  alignas(16) uint8_t bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(v, v));
  std::memcpy(p, bytes, Bpp);
}

inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Sub, Average and Paeth a pixel at a time. Sums are taken in 16-bit lanes
// and wrap to a byte as they are stored.
template <size_t Bpp>
void unfilterPixels(uint8_t type, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes) {
  const __m128i lowByte = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();  // left and above-left of the first pixel
  for (size_t i = 0; i < bytes; i += Bpp) {
    const __m128i x = loadPixel<Bpp>(in + i);
    __m128i d;
    if (type == kSub) {
      d = _mm_add_epi16(x, a);
    } else {
      const __m128i b = loadPixel<Bpp>(prior + i);
      if (type == kAverage) {
        d = _mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
      } else {
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
        const __m128i smallest = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
        const __m128i takeB = _mm_cmpeq_epi16(smallest, pb), takeA = _mm_cmpeq_epi16(smallest, pa);
        __m128i nearest = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
        nearest = _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, nearest));
        d = _mm_add_epi16(x, nearest);
      }
      c = b;
    }
    a = _mm_and_si128(d, lowByte);
    storePixel<Bpp>(out + i, a);
  }
}

}  // namespace

bool unfilterRow(uint8_t type, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes, uint32_t bpp) {
  switch (type) {
    case kNone: std::memcpy(out, in, bytes); return true;
    case kUp: unfilterUp(in, prior, out, bytes); return true;
    case kSub:
    case kAverage:
    case kPaeth: break;
    default: return false;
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

}  // namespace pntg::tool
