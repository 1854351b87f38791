// The vertical box average of a shrinking height, shared by the resampling
// and the spline resize (which differ only in the step and remainder they
// pass). Each target row averages `step` source rows, one more each time the
// accumulator (grown by the remainder) reaches the target height, per
// sample, truncating. Every source row is read, converted and resampled once.
#include <emmintrin.h>

#include "resize/exact_divide.h"
#include "resize/resize_frame.h"
#include "resize/spans.h"

namespace pntg {
namespace {

// Sums of step + 1 samples: 16 bits (8-bit samples over at most 128 rows)
// added and divided eight at a time, 32 bits with an exact multiplying
// division while they stay below its limit, else 64 bits (16-bit samples
// over more than 16384 rows) with the hardware division.
int32_t sumBytes(const ResizeFrame& f, int32_t step) {
  const uint64_t sampleMax = (uint64_t{1} << f.sampleBits()) - 1;
  const uint64_t largest = sampleMax * (static_cast<uint64_t>(step) + 1);
  if (f.sampleBits() == 8 && largest < kSmallDivideLimit) return 2;
  return largest < kExactDivideLimit ? 4 : 8;
}

template <typename T, typename Sum>
void addRow(Sum* sums, const T* row, int32_t n, bool first) {
  if (first)
    for (int32_t i = 0; i < n; ++i) sums[i] = row[i];
  else
    for (int32_t i = 0; i < n; ++i) sums[i] += row[i];
}

void addRow(uint16_t* sums, const uint8_t* row, int32_t n, bool first) {
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    __m128i low = _mm_unpacklo_epi8(v, zero), high = _mm_unpackhi_epi8(v, zero);
    if (!first) {
      low = _mm_add_epi16(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i)));
      high = _mm_add_epi16(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 8)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), high);
  }
  addRow<uint8_t, uint16_t>(sums + i, row + i, n - i, first);
}

template <typename T, typename Sum, typename Divider>
void divideRow(const Sum* sums, T* averaged, int32_t n, const Divider& divide) {
  for (int32_t i = 0; i < n; ++i) averaged[i] = static_cast<T>(divide(sums[i]));
}

void divideRow(const uint16_t* sums, uint8_t* averaged, int32_t n, const SmallDivider& divide) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i low = divideLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i)), divide);
    const __m128i high = divideLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 8)), divide);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(averaged + i), _mm_packus_epi16(low, high));
  }
  divideRow<uint8_t, uint16_t, SmallDivider>(sums + i, averaged + i, n - i, divide);
}

template <typename T, typename Divider, typename Sum>
int32_t average(ResizeFrame& f, int32_t step, int32_t remainder) {
  T* row = f.working<T>(0);
  T* averaged = f.working<T>(1);
  Sum* sums = static_cast<Sum*>(f.sums());
  const int32_t n = f.samples();
  Spans<Divider> spans(step, remainder, f.targetHeight());
  int32_t next = 0;
  for (int32_t k = 0; k < f.targetHeight(); ++k) {
    const int32_t span = spans.next();
    const Divider* divide = &spans.divider();
    for (int32_t covered = 0; covered < span; ++covered) {
      // Past the last source row, the last one read counts again.
      if (next < f.sourceHeight()) {
        int32_t r = f.fetch(next++, row);
        if (r != SUCCESS) return r;
      }
      if (span == 1) break;
      addRow(sums, row, n, covered == 0);
    }
    // A row of its own is its own average.
    if (span > 1) divideRow(sums, averaged, n, *divide);
    int32_t r = f.emit(span > 1 ? averaged : row);
    if (r != SUCCESS) return r;
  }
  return SUCCESS;
}

template <typename T>
int32_t averageSamples(ResizeFrame& f, int32_t step, int32_t remainder) {
  return sumBytes(f, step) == 4 ? average<T, ExactDivider, uint32_t>(f, step, remainder)
                                : average<T, PlainDivider, uint64_t>(f, step, remainder);
}

}  // namespace

VerticalPlan averageRowsPlan(const ResizeFrame& f, int32_t step) {
  VerticalPlan plan;
  plan.workingRows = 2;
  plan.sumBytes = sumBytes(f, step);
  return plan;
}

int32_t averageRows(ResizeFrame& f, int32_t step, int32_t remainder) {
  if (sumBytes(f, step) == 2) return average<uint8_t, SmallDivider, uint16_t>(f, step, remainder);
  return f.sampleBits() == 8 ? averageSamples<uint8_t>(f, step, remainder)
                             : averageSamples<uint16_t>(f, step, remainder);
}

}  // namespace pntg
