// Linear interpolation between two rows of 8-bit samples, the inner loop of
// a growing height: sample i of row j of a segment of q rows is
//   v + floor(j (w - v) / q) = floor(((q - j) v + j w) / q)
// with v and w the samples of the two source rows. With q at most 128 the
// blend stays below 2^15, so SSE2 works on eight samples at a time in 16
// bits and divides exactly by a multiplication (SmallDivider).
#pragma once

#include <cstdint>

#include "resize/exact_divide.h"

namespace pntg {

// The largest segment blendRows8 takes.
constexpr int32_t kBlendMaxSegment = 128;

// out[i] = floor((a * from[i] + b * to[i]) / (a + b)), a + b <= 128, `divide`
// dividing by a + b.
void blendRows8(const uint8_t* from, const uint8_t* to, uint8_t* out, int32_t n, uint32_t a, uint32_t b,
                const SmallDivider& divide);

}  // namespace pntg
