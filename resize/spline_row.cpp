// splineRow: the horizontal pass of resizeInterpolate. A growing row is
// interpolated with the natural cubic spline through all its samples, per
// channel; a shrinking row is box-averaged as resampleRow does.
//
// Second derivatives m[0..n-1], m[0] = m[n-1] = 0: for i = 1 .. n-2, with
// b = 6 (y[i-1] + y[i+1] - 2 y[i]), the forward pass sets c[i] = -1 / (c[i-1]
// + 4) and z[i] = c[i] (z[i-1] - b), or c[i] = z[i] = 0 where b is 0 (a
// straight stretch, which breaks the coupling); the backward pass sets
// m[n-2] = z[n-2] and m[i] = c[i] m[i+1] + z[i].
//
// c[i] depends only on how many samples since the last b of 0: c runs
// through the fixed sequence 0, -1/4, -1/(4 - 1/4), ... which in 32-bit
// floats settles on its limit after seven steps, so it is looked up rather
// than divided, with the same values.
//
// Evaluation: the source index k and the fraction t start at 0; each target
// pixel is the spline between samples k and k + 1 at t (the last sample
// runs towards itself), t = 0 giving sample k unchanged; the first pixel is
// followed by floor(0.5 / step) copies; then t grows by the step, and k
// advances when t reaches 1.
#include <algorithm>
#include <array>

#include "pntg/resize.h"
#include "resize/spline_math.h"

namespace pntg {
namespace {

constexpr int32_t kCouplingSteps = 8;

// c after r samples of non-zero b: entry r, the last entry repeating.
const std::array<float, kCouplingSteps>& couplingSequence() {
  static const std::array<float, kCouplingSteps> sequence = [] {
    std::array<float, kCouplingSteps> c{};
    for (int32_t r = 1; r < kCouplingSteps; ++r) c[size_t(r)] = -1.0f / (c[size_t(r - 1)] + 4.0f);
    return c;
  }();
  return sequence;
}

// The second derivatives of every channel, interleaved like the samples.
template <typename T, int32_t C>
void secondDerivatives(const T* y, int32_t n, int32_t channels, float* c, float* m) {
  const int32_t ch = C ? C : channels;
  const auto& sequence = couplingSequence();
  for (int32_t k = 0; k < ch; ++k) {
    m[k] = 0.0f;
    m[(n - 1) * ch + k] = 0.0f;
  }
  if (n < 3) return;
  int32_t run[C ? C : 64] = {};
  float z[C ? C : 64] = {};
  for (int32_t i = 1; i <= n - 2; ++i) {
    for (int32_t k = 0; k < ch; ++k) {
      const int32_t at = i * ch + k;
      const int32_t second = int32_t{y[at - ch]} + int32_t{y[at + ch]} - 2 * int32_t{y[at]};
      const float b = static_cast<float>(6 * second);
      if (b != 0.0f) {
        run[k] = std::min(run[k] + 1, kCouplingSteps - 1);
        c[at] = sequence[size_t(run[k])];
        z[k] = c[at] * (z[k] - b);
      } else {
        run[k] = 0;
        c[at] = 0.0f;
        z[k] = 0.0f;
      }
      m[at] = z[k];  // z, turned into m by the backward pass
    }
  }
  for (int32_t i = n - 3; i >= 1; --i)
    for (int32_t k = 0; k < ch; ++k) m[i * ch + k] = c[i * ch + k] * m[(i + 1) * ch + k] + m[i * ch + k];
}

template <typename T, int32_t C>
void splineGrow(const T* y, int32_t n, float step, T* out, uint32_t count, float* c, float* m, int32_t channels) {
  const int32_t ch = C ? C : channels;
  constexpr int32_t limit = (1 << (8 * sizeof(T))) - 1;
  secondDerivatives<T, C>(y, n, channels, c, m);
  const int32_t copies = static_cast<int32_t>(0.5f / step);
  float t = 0.0f;
  int32_t k = 0;
  for (uint32_t written = 0; written < count;) {
    const int32_t k0 = std::min(k, n - 1) * ch, k1 = std::min(k + 1, n - 1) * ch;
    T* pixel = out;
    if (t == 0.0f) {
      for (int32_t i = 0; i < ch; ++i) out[i] = y[k0 + i];
    } else {
      const SplineWeights w(t);
      for (int32_t i = 0; i < ch; ++i)
        out[i] = w.value<T>(static_cast<float>(y[k0 + i]), static_cast<float>(y[k1 + i]), m[k0 + i], m[k1 + i], limit);
    }
    out += ch;
    ++written;
    if (written == 1) {
      for (int32_t r = 0; r < copies && written < count; ++r, ++written, out += ch)
        for (int32_t i = 0; i < ch; ++i) out[i] = pixel[i];
    }
    t += step;
    if (t >= 1.0f) {
      t -= 1.0f;
      ++k;
    }
  }
}

template <typename T>
void splineRow(const T* source, int32_t sourceCount, float step, T* target, uint32_t count, float* c, float* m,
               int32_t channels) {
  switch (channels) {
    case 1: return splineGrow<T, 1>(source, sourceCount, step, target, count, c, m, channels);
    case 3: return splineGrow<T, 3>(source, sourceCount, step, target, count, c, m, channels);
    case 4: return splineGrow<T, 4>(source, sourceCount, step, target, count, c, m, channels);
    default: return splineGrow<T, 0>(source, sourceCount, step, target, count, c, m, channels);
  }
}

template <typename T>
void splineOrAverage(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder, int32_t startOffset,
                     const T* sourceRow, int32_t sourceWidth, int32_t targetWidth, int32_t sourceCount,
                     int32_t targetCount, int32_t growing, T* targetRow, float* scratch1, float* scratch2,
                     int32_t channels) {
  if (sourceWidth < 1 || targetWidth < 1 || sourceCount < 1 || targetCount < 1 || channels < 1 || channels > 64) return;
  T* target = targetRow + static_cast<size_t>(startOffset) * static_cast<size_t>(channels);
  const auto count = static_cast<uint32_t>(targetCount);
  if (!growing) {
    if constexpr (sizeof(T) == 1)
      resampleRow8(startPixel, step, accumulator, remainder, sourceRow, target, count, sourceWidth, targetWidth, 0,
                   channels);
    else
      resampleRow16(startPixel, step, accumulator, remainder, sourceRow, target, count, sourceWidth, targetWidth, 0,
                    channels);
    return;
  }
  splineRow(sourceRow + static_cast<size_t>(startPixel) * static_cast<size_t>(channels), sourceCount,
            static_cast<float>(sourceWidth) / static_cast<float>(targetWidth), target, count, scratch1, scratch2,
            channels);
}

}  // namespace
}  // namespace pntg

extern "C" void splineRow8(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder,
                           int32_t startOffset, const uint8_t* sourceRow, int32_t sourceWidth, int32_t targetWidth,
                           int32_t sourceCount, int32_t targetCount, int32_t growing, uint8_t* targetRow,
                           float* scratch1, float* scratch2, int32_t channels) {
  pntg::splineOrAverage(startPixel, step, accumulator, remainder, startOffset, sourceRow, sourceWidth, targetWidth,
                        sourceCount, targetCount, growing, targetRow, scratch1, scratch2, channels);
}

extern "C" void splineRow16(int32_t startPixel, int32_t step, int32_t accumulator, int32_t remainder,
                            int32_t startOffset, const uint16_t* sourceRow, int32_t sourceWidth, int32_t targetWidth,
                            int32_t sourceCount, int32_t targetCount, int32_t growing, uint16_t* targetRow,
                            float* scratch1, float* scratch2, int32_t channels) {
  pntg::splineOrAverage(startPixel, step, accumulator, remainder, startOffset, sourceRow, sourceWidth, targetWidth,
                        sourceCount, targetCount, growing, targetRow, scratch1, scratch2, channels);
}
