// The cubic spline arithmetic of resizeInterpolate, in 32-bit floats with
// the constants as the method defines them, evaluated in the order the
// formulas are written, so that results are the same on every machine (SSE
// arithmetic, no contraction into fused operations).
//
// Between samples y0 and y1 with second derivatives m0 and m1, at a fraction
// t in [0, 1) and s = 1 - t:
//   value = s y0 + t y1 + ((s^3 - s) / 6) m0 + ((t^3 - t) / 6) m1
// rounded by adding 0.5 and truncating, and limited to the sample range.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pntg {

constexpr float kSixth = 0.16666667f;
// The vertical window's solution: m(k+1) = (6 D(k+1) - 1.5 D(k)) x 0.266667
// and m(k) = 1.5 D(k) - m(k+1) x 0.25, 0.266667 standing for 4/15.
constexpr float kWindowOneAndHalf = 1.5f;
constexpr float kWindowFourFifteenths = 0.266667f;
constexpr float kWindowQuarter = 0.25f;

// The two cubic weights of a position, shared by every channel and sample.
struct SplineWeights {
  float s, t, w0, w1;
  explicit SplineWeights(float fraction) : s(1.0f - fraction), t(fraction) {
    w0 = (s * s * s - s) * kSixth;
    w1 = (t * t * t - t) * kSixth;
  }
  template <typename T>
  T value(float y0, float y1, float m0, float m1, int32_t limit) const {
    float v = s * y0 + t * y1 + w0 * m0 + w1 * m1;
    return static_cast<T>(std::clamp(static_cast<int32_t>(v + 0.5f), 0, limit));
  }
};

}  // namespace pntg
