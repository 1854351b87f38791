// Progress of a resize over its target rows: 0 first, exactly 100 last;
// once per row up to 100 rows, once per whole percent above. The callback is
// the calling thread's (ctxGetStatusCallback); a result other than 1 stops
// the resize, which returns that result.
#pragma once

#include "pntg/context.h"

namespace pntg {

class ResizeProgress {
 public:
  explicit ResizeProgress(int32_t rows)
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
