// resampleRow: one working row of interleaved 8 or 16-bit channels brought
// to a new width.
//
// Shrinking, every target pixel averages the run of source pixels it
// covers: step pixels, one more each time the accumulator (grown by the
// remainder) reaches the target width, so target pixel i covers source
// pixels floor(i * s / t) up to floor((i + 1) * s / t). The average
// truncates.
//
// Growing, source pixel k makes a segment of q target pixels (step, one
// more when the accumulator reaches the source width) that runs from v(k)
// towards v(k + 1): pixel j of the segment is v(k) + floor(j * d / q) with
// d = v(k + 1) - v(k), made by adding floor(d / q) each pixel and carrying
// the remainder in an error accumulator. floor(q / 2) copies of the first
// pixel come first, which centres the ramps on the source pixels; writing
// stops after count pixels.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "pntg/resize.h"
#include "resize/blend_rows.h"
#include "resize/exact_divide.h"
#include "resize/spans.h"

namespace pntg {
namespace {

template <typename T>
constexpr uint32_t kSampleMax = (uint32_t{1} << (8 * sizeof(T))) - 1;

// Shrinking. Channels is a template constant for the common 1, 3 and 4 (0:
// the run-time `channels`), so the inner loops unroll.
template <typename T, int32_t C, typename Divider, typename Sum>
void shrink(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder, const T* source, T* target,
            uint32_t count, int32_t targetWidth, int32_t channels) {
  const int32_t n = C ? C : channels;
  Spans<Divider> spans(step, remainder, targetWidth, accumulator);
  const T* in = source + static_cast<size_t>(startPixel) * static_cast<size_t>(n);
  Sum sums[C ? C : 64];
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t span = spans.next();
    const Divider* divide = &spans.divider();
    for (int32_t c = 0; c < n; ++c) sums[c] = in[c];
    const T* pixel = in + n;
    for (int32_t p = 1; p < span; ++p, pixel += n)
      for (int32_t c = 0; c < n; ++c) sums[c] += pixel[c];
    for (int32_t c = 0; c < n; ++c) target[c] = static_cast<T>((*divide)(sums[c]));
    in += static_cast<size_t>(span) * static_cast<size_t>(n);
    target += n;
  }
}

// Samples of a row whose window averages shrinkShortSpans makes at a time.
constexpr int32_t kWindowBlock = 1024;

// The averages of the S and of the S + 1 pixels that start at each of n
// samples of `in` (sample k with samples k + C, k + 2C, ...), sixteen
// samples at a time in 16-bit lanes (at most 9 x 255). Reads n + S * C
// samples.
template <int32_t C, int32_t S>
void windowAverages(const uint8_t* in, int32_t n, const SmallDivider& divideShort, const SmallDivider& divideLong,
                    uint8_t* shorter, uint8_t* longer) {
  const __m128i zero = _mm_setzero_si128();
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) {
    __m128i low = zero, high = zero;
    for (int32_t p = 0; p < S; ++p) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + p * C));
      low = _mm_add_epi16(low, _mm_unpacklo_epi8(v, zero));
      high = _mm_add_epi16(high, _mm_unpackhi_epi8(v, zero));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(shorter + k),
                     _mm_packus_epi16(divideLanes(low, divideShort), divideLanes(high, divideShort)));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + S * C));
    low = _mm_add_epi16(low, _mm_unpacklo_epi8(v, zero));
    high = _mm_add_epi16(high, _mm_unpackhi_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(longer + k),
                     _mm_packus_epi16(divideLanes(low, divideLong), divideLanes(high, divideLong)));
  }
  for (; k < n; ++k) {
    uint32_t sum = 0;
    for (int32_t p = 0; p < S; ++p) sum += in[k + p * C];
    shorter[k] = static_cast<uint8_t>(divideShort(sum));
    longer[k] = static_cast<uint8_t>(divideLong(sum + in[k + S * C]));
  }
}

// Where each of `pixels` target pixels finds its average among the window
// averages of a block (the S-pixel ones, then kWindowBlock samples on the
// S + 1-pixel ones), the accumulator at the block's start being `rest`.
// After its span and the j before it, the accumulator has reached the
// target width L(j) = floor((rest + (j + 1) * remainder) / width) times:
// span j is longer when L(j) > L(j - 1) and starts at pixel
// j * S + L(j - 1), so its average is at
// C * S * j + kWindowBlock * (L(j) - L(j - 1)) + C * L(j - 1).
// Four pixels at a time, each L(j) by its own multiplication instead of a
// walk from the pixel before. Writes `pixels` rounded up to 4 indexes;
// gives L of the last pixel.
template <int32_t C, int32_t S>
uint32_t averageIndexes(uint32_t rest, uint32_t remainder, const ExactDivider& byWidth, uint32_t pixels,
                        int32_t* indexes) {
  const __m128i multiplier = _mm_set1_epi32(static_cast<int32_t>(byWidth.multiplier()));
  const __m128i shift = _mm_cvtsi32_si128(byWidth.shift() - 32);  // the shift is 32 or more for widths of 2 or more
  const __m128i highWords = _mm_set_epi32(-1, 0, -1, 0);
  const auto r = static_cast<int32_t>(remainder);
  __m128i sums = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(rest)), _mm_set_epi32(4 * r, 3 * r, 2 * r, r));
  const __m128i sumStep = _mm_set1_epi32(4 * r);
  __m128i firsts = _mm_set_epi32(3 * C * S, 2 * C * S, C * S, 0);
  const __m128i firstStep = _mm_set1_epi32(4 * C * S);
  __m128i before = _mm_setzero_si128();  // L(j - 1) of the block's first pixel in lane 0
  for (uint32_t j = 0; j < pixels; j += 4) {
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(sums, multiplier), 32);
    const __m128i odd = _mm_and_si128(_mm_mul_epu32(_mm_srli_epi64(sums, 32), multiplier), highWords);
    const __m128i reached = _mm_srl_epi32(_mm_or_si128(even, odd), shift);
    const __m128i previous = _mm_or_si128(_mm_slli_si128(reached, 4), before);
    __m128i timesC = previous;
    for (int32_t c = 1; c < C; ++c) timesC = _mm_add_epi32(timesC, previous);
    const __m128i longer = _mm_slli_epi32(_mm_sub_epi32(reached, previous), 10);
    static_assert(kWindowBlock == 1 << 10);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(indexes + j), _mm_add_epi32(_mm_add_epi32(firsts, longer), timesC));
    before = _mm_srli_si128(reached, 12);
    sums = _mm_add_epi32(sums, sumStep);
    firsts = _mm_add_epi32(firsts, firstStep);
  }
  return byWidth(rest + pixels * remainder);
}

// Shrinking 8-bit samples by a short step S known at compile time. With no
// remainder every span is S pixels and nothing is walked. Otherwise spans
// of S and S + 1 pixels alternate unevenly (3 and 4 for a factor of 3.7):
// the averages of both lengths are made with SSE2 at every sample of a
// block of the row, and each target pixel picks those at its span's start,
// so no branch depends on the spread of the remainder. Target pixels whose
// longer window would reach past the row (the last one or two) are made by
// shrink.
template <int32_t C, int32_t S>
void shrinkShortSpans(int32_t startPixel, int32_t accumulator, int32_t remainder, const uint8_t* source,
                      uint8_t* target, uint32_t count, int32_t sourceWidth, int32_t targetWidth) {
  if (remainder == 0) {
    const uint8_t* in = source + static_cast<size_t>(startPixel) * C;
    const SmallDivider divide(S);
    for (uint32_t i = 0; i < count; ++i, in += S * C, target += C) {
      for (int32_t c = 0; c < C; ++c) {
        uint32_t sum = 0;
        for (int32_t p = 0; p < S; ++p) sum += in[p * C + c];
        target[c] = static_cast<uint8_t>(divide(sum));
      }
    }
    return;
  }
  uint8_t averages[2 * kWindowBlock];
  constexpr uint32_t kMostPixels = (kWindowBlock - 1) / ((S + 1) * C) + 1;  // spans surely starting in a block
  int32_t indexes[kMostPixels + 3];
  const SmallDivider divideShort(S), divideLong(S + 1);
  const ExactDivider byWidth(static_cast<uint32_t>(targetWidth));
  uint32_t rest = static_cast<uint32_t>(accumulator);
  // Sample offsets: a row is within the address space.
  const ptrdiff_t rowEnd = static_cast<ptrdiff_t>(sourceWidth) * C;
  ptrdiff_t at = static_cast<ptrdiff_t>(startPixel) * C;  // the first sample of the next span
  while (count > 0) {
    // Windows starting at sample k read up to sample k + S * C; no more are
    // made than the remaining spans can start at.
    const ptrdiff_t n = std::min<ptrdiff_t>(
        {kWindowBlock, rowEnd - S * C - at, static_cast<ptrdiff_t>(std::min(count, kMostPixels)) * (S + 1) * C});
    if (n < C) break;
    windowAverages<C, S>(source + at, static_cast<int32_t>(n), divideShort, divideLong, averages,
                         averages + kWindowBlock);
    const uint32_t pixels = std::min(count, static_cast<uint32_t>((n - C) / ((S + 1) * C)) + 1);
    const uint32_t reached = averageIndexes<C, S>(rest, static_cast<uint32_t>(remainder), byWidth, pixels, indexes);
    for (uint32_t j = 0; j < pixels; ++j, target += C)
      for (int32_t c = 0; c < C; ++c) target[c] = averages[indexes[j] + c];
    rest += pixels * static_cast<uint32_t>(remainder) - reached * static_cast<uint32_t>(targetWidth);
    count -= pixels;
    at += (static_cast<ptrdiff_t>(pixels) * S + reached) * C;
  }
  if (count == 0) return;
  shrink<uint8_t, C, SmallDivider, uint32_t>(static_cast<int32_t>(at / C), S, static_cast<int32_t>(rest), remainder,
                                             source, target, count, targetWidth, C);
}

// One channel shrunk by exactly 2 or 4 (no remainder), the common halving
// and quartering of grey photographs: SSE2 sums pairs of samples (and pairs
// of pairs) in 16 and 32 bits, sixteen source samples at a time, and the
// average is a shift.
template <int32_t S>
void shrinkGrayExactly(const uint8_t* in, uint8_t* target, uint32_t count) {
  static_assert(S == 2 || S == 4);
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
  constexpr uint32_t kPerStep = 16 / S;  // target samples made from sixteen source samples
  uint32_t i = 0;
  for (; i + kPerStep <= count; i += kPerStep, in += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), ones),
                                    _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), ones));  // eight pair sums
    if constexpr (S == 2) {
      const __m128i averages = _mm_srli_epi16(pairs, 1);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(averages, zero));
    } else {
      const __m128i quads = _mm_srli_epi32(_mm_madd_epi16(pairs, ones), 2);  // four sums of four, averaged
      const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(quads, zero), zero));
      std::memcpy(target + i, &four, 4);
    }
  }
  for (; i < count; ++i, in += S) {
    uint32_t sum = 0;
    for (int32_t p = 0; p < S; ++p) sum += in[p];
    target[i] = static_cast<uint8_t>(sum / S);
  }
}

// shrinkShortSpans for the steps of the common reductions; false for others.
template <int32_t C>
bool shrinkByShortStep(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder, const uint8_t* source,
                       uint8_t* target, uint32_t count, int32_t sourceWidth, int32_t targetWidth) {
  using Kernel = void (*)(int32_t, int32_t, int32_t, const uint8_t*, uint8_t*, uint32_t, int32_t, int32_t);
  static constexpr Kernel kKernels[] = {nullptr,
                                        nullptr,
                                        shrinkShortSpans<C, 2>,
                                        shrinkShortSpans<C, 3>,
                                        shrinkShortSpans<C, 4>,
                                        shrinkShortSpans<C, 5>,
                                        shrinkShortSpans<C, 6>,
                                        shrinkShortSpans<C, 7>,
                                        shrinkShortSpans<C, 8>};
  // An uneven spread counts the longer spans of a block (at most its
  // kWindowBlock pixels, and three more indexes made beside them) in
  // numerators below (kWindowBlock + 4) * targetWidth.
  if (count == 0 || step < 2 || step > 8 || accumulator < 0 || accumulator >= targetWidth || remainder < 0 ||
      remainder >= targetWidth || int64_t{targetWidth} * (kWindowBlock + 4) >= kExactDivideLimit)
    return false;
  if constexpr (C == 1) {
    if (remainder == 0 && (step == 2 || step == 4)) {
      const uint8_t* in = source + startPixel;
      step == 2 ? shrinkGrayExactly<2>(in, target, count) : shrinkGrayExactly<4>(in, target, count);
      return true;
    }
  }
  kKernels[step](startPixel, accumulator, remainder, source, target, count, sourceWidth, targetWidth);
  return true;
}

// Growing.
template <typename T, int32_t C, typename Divider>
void grow(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder, const T* source, T* target,
          uint32_t count, int32_t sourceWidth, int32_t channels) {
  const int32_t n = C ? C : channels;
  Spans<Divider> segments(step, remainder, sourceWidth, accumulator);
  int32_t value[C ? C : 64], increment[C ? C : 64], rest[C ? C : 64], error[C ? C : 64];
  const int32_t last = sourceWidth - 1;
  bool first = true;
  for (int32_t k = startPixel; count > 0; ++k) {
    const int32_t q = segments.next();
    const Divider* divide = &segments.divider();
    const T* from = source + static_cast<size_t>(std::min(k, last)) * static_cast<size_t>(n);
    const T* to = source + static_cast<size_t>(std::min(k + 1, last)) * static_cast<size_t>(n);
    if (first) {
      for (uint32_t copies = std::min(static_cast<uint32_t>(q / 2), count); copies > 0; --copies, --count)
        for (int32_t c = 0; c < n; ++c) *target++ = from[c];
      first = false;
    }
    for (int32_t c = 0; c < n; ++c) {
      value[c] = from[c];
      floorDivide(int32_t{to[c]} - int32_t{from[c]}, q, *divide, &increment[c], &rest[c]);
      error[c] = 0;
    }
    for (int32_t j = 0; j < q && count > 0; ++j, --count) {
      for (int32_t c = 0; c < n; ++c) {
        *target++ = static_cast<T>(value[c]);
        value[c] += increment[c];
        error[c] += rest[c];
        if (error[c] >= q) {
          error[c] -= q;
          ++value[c];
        }
      }
    }
  }
}

// Growing 8-bit samples in segments of at most 128 pixels: pixel j of a
// segment is computed directly as floor(((q - j) v + j w) / q), the value
// the increments reach, with no division per segment.
template <int32_t C>
void growBlended(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder, const uint8_t* source,
                 uint8_t* target, uint32_t count, int32_t sourceWidth, int32_t channels) {
  const int32_t n = C ? C : channels;
  Spans<SmallDivider> segments(step, remainder, sourceWidth, accumulator);
  const int32_t last = sourceWidth - 1;
  bool first = true;
  for (int32_t k = startPixel; count > 0; ++k) {
    const int32_t q = segments.next();
    const SmallDivider& divide = segments.divider();
    const uint8_t* from = source + static_cast<size_t>(std::min(k, last)) * static_cast<size_t>(n);
    const uint8_t* to = source + static_cast<size_t>(std::min(k + 1, last)) * static_cast<size_t>(n);
    for (uint32_t copies = first ? std::min(static_cast<uint32_t>(q / 2), count) : 0; copies > 0; --copies, --count)
      for (int32_t c = 0; c < n; ++c) *target++ = from[c];
    first = false;
    if (count == 0) break;
    for (int32_t c = 0; c < n; ++c) *target++ = from[c];
    --count;
    for (uint32_t j = 1; j < static_cast<uint32_t>(q) && count > 0; ++j, --count) {
      const uint32_t a = static_cast<uint32_t>(q) - j;
      for (int32_t c = 0; c < n; ++c) *target++ = static_cast<uint8_t>(divide(a * from[c] + j * to[c]));
    }
  }
}

// The largest numerator a divider sees: a sum of step + 1 samples
// (shrinking), or a difference plus q - 1 (growing).
template <typename T>
uint64_t largestNumerator(int32_t step, int32_t growing) {
  return growing ? uint64_t{kSampleMax<T>} + static_cast<uint64_t>(step)
                 : uint64_t{kSampleMax<T>} * (static_cast<uint64_t>(step) + 1);
}

template <typename T, int32_t C>
void resampleWith(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder, const T* source, T* target,
                  uint32_t count, int32_t sourceWidth, int32_t targetWidth, int32_t growing, int32_t channels) {
  const bool exact = largestNumerator<T>(step, growing) < kExactDivideLimit;
  if (growing) {
    if constexpr (sizeof(T) == 1) {
      if (step + 1 <= kBlendMaxSegment)
        return growBlended<C>(startPixel, step, accumulator, remainder, source, target, count, sourceWidth, channels);
    }
    if (exact)
      grow<T, C, ExactDivider>(startPixel, step, accumulator, remainder, source, target, count, sourceWidth, channels);
    else
      grow<T, C, PlainDivider>(startPixel, step, accumulator, remainder, source, target, count, sourceWidth, channels);
  } else {
    // Short spans of 8-bit samples divide in 32 bits; a wide span of 16-bit
    // samples would wrap a 32-bit sum.
    if constexpr (sizeof(T) == 1 && C != 0) {
      if (shrinkByShortStep<C>(startPixel, step, accumulator, remainder, source, target, count, sourceWidth,
                               targetWidth))
        return;
    }
    if (largestNumerator<T>(step, growing) < kSmallDivideLimit)
      shrink<T, C, SmallDivider, uint32_t>(startPixel, step, accumulator, remainder, source, target, count, targetWidth,
                                           channels);
    else if (exact)
      shrink<T, C, ExactDivider, uint32_t>(startPixel, step, accumulator, remainder, source, target, count, targetWidth,
                                           channels);
    else
      shrink<T, C, PlainDivider, uint64_t>(startPixel, step, accumulator, remainder, source, target, count, targetWidth,
                                           channels);
  }
}

template <typename T>
void resample(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder, const T* source, T* target,
              uint32_t count, int32_t sourceWidth, int32_t targetWidth, int32_t growing, int32_t channels) {
  if (step < 1 || sourceWidth < 1 || targetWidth < 1 || channels < 1 || channels > 64) return;
  switch (channels) {
    case 1:
      return resampleWith<T, 1>(startPixel, step, accumulator, remainder, source, target, count, sourceWidth,
                                targetWidth, growing, channels);
    case 3:
      return resampleWith<T, 3>(startPixel, step, accumulator, remainder, source, target, count, sourceWidth,
                                targetWidth, growing, channels);
    case 4:
      return resampleWith<T, 4>(startPixel, step, accumulator, remainder, source, target, count, sourceWidth,
                                targetWidth, growing, channels);
    default:
      return resampleWith<T, 0>(startPixel, step, accumulator, remainder, source, target, count, sourceWidth,
                                targetWidth, growing, channels);
  }
}

}  // namespace
}  // namespace pntg

extern "C" void resampleRow8(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder,
                             const uint8_t* sourceRow, uint8_t* targetRow, uint32_t count, int32_t sourceWidth,
                             int32_t targetWidth, int32_t growing, int32_t channels) {
  pntg::resample(startPixel, step, accumulator, remainder, sourceRow, targetRow, count, sourceWidth, targetWidth,
                 growing, channels);
}

extern "C" void resampleRow16(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder,
                              const uint16_t* sourceRow, uint16_t* targetRow, uint32_t count, int32_t sourceWidth,
                              int32_t targetWidth, int32_t growing, int32_t channels) {
  pntg::resample(startPixel, step, accumulator, remainder, sourceRow, targetRow, count, sourceWidth, targetWidth,
                 growing, channels);
}
