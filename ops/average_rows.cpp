// The vertical box average of a shrinking height, shared by the resampling
// and the spline resize (which differ only in the step and remainder they
// pass). Each target row averages `step` source rows, one more each time the
// accumulator (grown by the remainder) reaches the target height, per
// sample, truncating. Every source row is read, converted and resampled once.
#include "ops/exact_divide.h"
#include "ops/resize_frame.h"
#include "ops/spans.h"

namespace pntg {
namespace {

// Sums of step + 1 samples: 32 bits with an exact multiplying division
// while they stay below its limit, else 64 bits (16-bit samples over more
// than 16384 rows) with the hardware division.
bool narrowSums(const ResizeFrame& f, int32_t step) {
  const uint64_t sampleMax = (uint64_t{1} << f.sampleBits()) - 1;
  return sampleMax * (static_cast<uint64_t>(step) + 1) < kExactDivideLimit;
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
      if (covered == 0)
        for (int32_t i = 0; i < n; ++i) sums[i] = row[i];
      else
        for (int32_t i = 0; i < n; ++i) sums[i] += row[i];
    }
    // A row of its own is its own average.
    if (span > 1)
      for (int32_t i = 0; i < n; ++i) averaged[i] = static_cast<T>((*divide)(sums[i]));
    int32_t r = f.emit(span > 1 ? averaged : row);
    if (r != SUCCESS) return r;
  }
  return SUCCESS;
}

template <typename T>
int32_t averageSamples(ResizeFrame& f, int32_t step, int32_t remainder) {
  return narrowSums(f, step) ? average<T, ExactDivider, uint32_t>(f, step, remainder)
                             : average<T, PlainDivider, uint64_t>(f, step, remainder);
}

}  // namespace

VerticalPlan averageRowsPlan(const ResizeFrame& f, int32_t step) {
  VerticalPlan plan;
  plan.workingRows = 2;
  plan.sumBytes = narrowSums(f, step) ? 4 : 8;
  return plan;
}

int32_t averageRows(ResizeFrame& f, int32_t step, int32_t remainder) {
  return f.sampleBits() == 8 ? averageSamples<uint8_t>(f, step, remainder)
                             : averageSamples<uint16_t>(f, step, remainder);
}

}  // namespace pntg
