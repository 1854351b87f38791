// resizeInterpolate: cubic splines for growing axes, box averages for
// shrinking ones, in the frame of resize_frame.cpp (the same working
// formats, conversions, dithering, progress and replacement as the
// resampling resize). The rows' horizontal pass is splineRow; this file
// holds the vertical spline and the span rule of a shrinking height.
//
// Growing rows: a window of four resampled rows r(k-1) .. r(k+2) (at the
// start r(-1) = r(0) = source row 0; a row past the end repeats the last
// row of the window). Per sample, with D(k) = r(k-1) + r(k+1) - 2 r(k), the
// second derivatives solve the spline equations of rows k and k + 1 with
// none outside the window:
//   m(k+1) = (6 D(k+1) - 1.5 D(k)) x 0.266667,  m(k) = 1.5 D(k) - m(k+1) x 0.25
// Target row i is the spline between r(k) and r(k+1) at the fraction t
// (t = 0 gives r(k) itself); t grows by sy = source / target height from 0,
// and each time it reaches 1 the window moves down a source row. The first
// row is followed by floor(0.5 / sy) copies of itself.
//
// Shrinking rows average (source height - 1) / (target height - 1) source
// rows each, one more as the remainder accumulates against the target
// height, so the last target row is the last source row (repeated where the
// rows run out); a single target row averages them all.
#include <algorithm>
#include <cstring>

#include "pntg/resize.h"
#include "resize/resize_frame.h"
#include "resize/spline_math.h"

namespace pntg {
namespace {

bool growing(const ResizeFrame& f) { return f.targetHeight() >= f.sourceHeight(); }

// The box average's step and remainder under the span rule.
struct ShrinkSpans {
  int32_t step, remainder;
};

ShrinkSpans shrinkSpans(const ResizeFrame& f) {
  const int32_t source = f.sourceHeight(), target = f.targetHeight();
  if (target == 1) return {source, 0};
  return {(source - 1) / (target - 1), (source - 1) % (target - 1)};
}

VerticalPlan plan(const ResizeFrame& f) {
  if (!growing(f)) return averageRowsPlan(f, shrinkSpans(f).step);
  VerticalPlan p;
  p.workingRows = 5;  // the window and the interpolated row
  p.floatArrays = 2;  // m(k) and m(k+1) of every sample
  return p;
}

// The second derivatives of rows k and k + 1 for every sample.
template <typename T>
void windowDerivatives(T* const window[4], int32_t n, float* mk, float* mk1) {
  const T *r0 = window[0], *r1 = window[1], *r2 = window[2], *r3 = window[3];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t d0 = int32_t{r0[i]} + int32_t{r2[i]} - 2 * int32_t{r1[i]};
    const int32_t d1 = int32_t{r1[i]} + int32_t{r3[i]} - 2 * int32_t{r2[i]};
    const float next =
        (6.0f * static_cast<float>(d1) - kWindowOneAndHalf * static_cast<float>(d0)) * kWindowFourFifteenths;
    mk1[i] = next;
    mk[i] = kWindowOneAndHalf * static_cast<float>(d0) - next * kWindowQuarter;
  }
}

template <typename T>
void interpolateRow(const T* r1, const T* r2, const float* mk, const float* mk1, float t, int32_t n, T* out) {
  constexpr int32_t limit = (1 << (8 * sizeof(T))) - 1;
  if (t == 0.0f) {
    std::memcpy(out, r1, static_cast<size_t>(n) * sizeof(T));
    return;
  }
  const SplineWeights w(t);
  for (int32_t i = 0; i < n; ++i)
    out[i] = w.value<T>(static_cast<float>(r1[i]), static_cast<float>(r2[i]), mk[i], mk1[i], limit);
}

template <typename T>
int32_t growRows(ResizeFrame& f) {
  const int32_t n = f.samples();
  const int32_t sourceHeight = f.sourceHeight(), targetHeight = f.targetHeight();
  const size_t rowBytes = static_cast<size_t>(n) * sizeof(T);
  T* window[4] = {f.working<T>(0), f.working<T>(1), f.working<T>(2), f.working<T>(3)};
  T* out = f.working<T>(4);
  float* mk = f.floats(0);
  float* mk1 = f.floats(1);

  // r(0) = source row 0 (and r(-1) with it), r(1) and r(2) the rows after
  // it while there are any.
  int32_t nextSource = 0;
  auto fill = [&](int32_t slot) {
    if (nextSource < sourceHeight) return f.fetch(nextSource++, window[slot]);
    std::memcpy(window[slot], window[slot - 1], rowBytes);
    return int32_t{SUCCESS};
  };
  int32_t r = fill(1);
  if (r != SUCCESS) return r;
  std::memcpy(window[0], window[1], rowBytes);
  if ((r = fill(2)) != SUCCESS || (r = fill(3)) != SUCCESS) return r;
  windowDerivatives(window, n, mk, mk1);

  const float sy = static_cast<float>(sourceHeight) / static_cast<float>(targetHeight);
  const int32_t copies = static_cast<int32_t>(0.5f / sy);
  float t = 0.0f;
  while (f.emitted() < targetHeight) {
    interpolateRow(window[1], window[2], mk, mk1, t, n, out);
    t += sy;
    if (t >= 1.0f) {
      std::rotate(window, window + 1, window + 4);
      if ((r = fill(3)) != SUCCESS) return r;
      windowDerivatives(window, n, mk, mk1);
      t -= 1.0f;
    }
    const bool first = f.emitted() == 0;
    if ((r = f.emit(out)) != SUCCESS) return r;
    for (int32_t c = 0; first && c < copies && f.emitted() < targetHeight; ++c)
      if ((r = f.emit(out)) != SUCCESS) return r;
  }
  return SUCCESS;
}

int32_t run(ResizeFrame& f) {
  if (!growing(f)) {
    const ShrinkSpans spans = shrinkSpans(f);
    return averageRows(f, spans.step, spans.remainder);
  }
  return f.sampleBits() == 8 ? growRows<uint8_t>(f) : growRows<uint16_t>(f);
}

constexpr ResizeMethod kInterpolate{RowMethod::Spline, plan, run};

}  // namespace
}  // namespace pntg

extern "C" int32_t resizeInterpolate(BitmapDesc* bitmap, int32_t width, int32_t height) {
  return pntg::runResize(bitmap, width, height, pntg::kInterpolate);
}
