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
      : step_(step), remainder_(remainder), limit_(limit), accumulator_(accumulator),
        byStep_(static_cast<uint32_t>(step)), byLonger_(static_cast<uint32_t>(step) + 1) {}

  // The length of the next span.
  int32_t next() {
    accumulator_ += remainder_;
    longer_ = accumulator_ >= limit_;
    if (longer_) accumulator_ -= limit_;
    return step_ + longer_;
  }
  // Divides by the length of the span `next` gave last.
  const Divider& divider() const { return longer_ ? byLonger_ : byStep_; }

 private:
  int32_t step_, remainder_, limit_, accumulator_;
  bool longer_ = false;
  Divider byStep_, byLonger_;
};

}  // namespace pntg
