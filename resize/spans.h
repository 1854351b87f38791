// Spans of an integer step with an error accumulator, the stepping of every
// resize axis: each span is `step` long, one longer each time the
// accumulator, grown by the remainder, reaches the limit (which it then
// drops by). With step = s / t, remainder = s % t and limit t, span i ends
// at floor((i + 1) * s / t). Each span also gives the divider for its
// length, for averages and interpolation steps.
#pragma once

#include <cstdint>

namespace pntg {

template <typename Divider>
class Spans {
 public:
  Spans(int32_t step, int32_t remainder, int32_t limit, int32_t accumulator = 0)
      : step_(step),
        remainder_(remainder),
        limit_(limit),
        accumulator_(accumulator),
        dividers_{Divider(static_cast<uint32_t>(step)), Divider(static_cast<uint32_t>(step) + 1)} {}

  // The length of the next span. Without branches: where the remainder
  // spreads unevenly (a factor of 3.7) a branch would be mispredicted often.
  int32_t next() {
    accumulator_ += remainder_;
    longer_ = accumulator_ >= limit_;
    accumulator_ -= limit_ * longer_;
    return step_ + longer_;
  }
  // Divides by the length of the span `next` gave last.
  const Divider& divider() const { return dividers_[longer_]; }

 private:
  int32_t step_, remainder_, limit_, accumulator_;
  int32_t longer_ = 0;
  Divider dividers_[2];
};

}  // namespace pntg
