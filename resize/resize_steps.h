// The stepping and progress shared by the resize methods that walk target
// rows in order.
#pragma once

#include <cstdint>

#include "pntg/context.h"
#include "pntg/status.h"

namespace pntg {

// The stepping state of one direction: target position k takes source
// position floor(k * source / target), advancing by `step` and one more
// whenever the accumulator, grown by `remainder`, reaches the target size.
struct Axis {
  int32_t step;
  int32_t remainder;
  int32_t growing;
  int32_t target;
  int32_t accumulator = 0;

  Axis(int32_t source, int32_t targetSize)
      : step(source / targetSize), remainder(source % targetSize), growing(targetSize >= source), target(targetSize) {
    // Growing or equal with no remainder: the size stays, so every position
    // maps to itself through one carry per step.
    if (growing && remainder == 0) {
      step = 0;
      remainder = target;
    }
  }

  // How far the source position moves to reach the next target position.
  int32_t advance() {
    accumulator += remainder;
    if (accumulator < target) return step;
    accumulator -= target;
    return step + 1;
  }

  // Whether the next advance is one longer than the step.
  bool nextCarries() const { return int64_t{accumulator} + remainder >= target; }
};

// Progress over the target rows: 0 first, exactly 100 last; once per row up
// to 100 rows, once per whole percent above.
class Progress {
 public:
  explicit Progress(int32_t rows)
      : callback_(ctxGetStatusCallback(&userData_)), rows_(rows), whole_(100 / rows), part_(100 % rows) {}

  int32_t start() { return callback_ ? callback_(0, userData_) : SUCCESS; }

  int32_t rowDone() {
    percent_ += whole_;
    accumulator_ += part_;
    bool report = whole_ != 0;
    if (accumulator_ >= rows_) {
      accumulator_ -= rows_;
      percent_ += 1;
      report = true;
    }
    return callback_ && report ? callback_(percent_, userData_) : SUCCESS;
  }

 private:
  void* userData_ = nullptr;
  StatusCallback callback_;
  int32_t rows_;
  int32_t whole_;
  int32_t part_;
  int32_t percent_ = 0;
  int32_t accumulator_ = 0;
};

}  // namespace pntg
