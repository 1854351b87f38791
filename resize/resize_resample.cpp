// resizeResample: box averages for a shrinking axis, linear interpolation
// for a growing one, in the frame of resize_frame.cpp. This file holds the
// vertical growth; the rows' horizontal pass is resampleRow, the vertical
// shrinking average_rows.cpp.
//
// Growing rows work in segments as resampleRow does with pixels: source row
// k makes q target rows (the row step, one more when the row accumulator
// reaches the source height) running from row k towards row k + 1 (the last
// row towards itself). The segment's first row is row k itself; each
// following row adds, per sample, floor(d / q) and carries the remainder of
// d / q in an error accumulator. floor(q / 2) copies of the first row come
// before it.
#include <algorithm>
#include <cstring>

#include "pntg/resize.h"
#include "resize/blend_rows.h"
#include "resize/exact_divide.h"
#include "resize/resize_frame.h"
#include "resize/spans.h"

namespace pntg {
namespace {

bool growing(const ResizeFrame& f) { return f.targetHeight() >= f.sourceHeight(); }

// 8-bit samples in segments of at most 128 rows are blended directly.
bool blended(const ResizeFrame& f) {
  return f.sampleBits() == 8 && f.targetHeight() / f.sourceHeight() + 1 <= kBlendMaxSegment;
}

VerticalPlan plan(const ResizeFrame& f) {
  if (!growing(f)) return averageRowsPlan(f, f.sourceHeight() / f.targetHeight());
  VerticalPlan p;
  if (blended(f)) {
    p.workingRows = 3;  // the two rows of a segment and the row blended from them
  } else {
    p.workingRows = 2;
    p.wordArrays = 3;  // increment, remainder and error accumulator of every sample
  }
  return p;
}

// Walks the segments of a growing height: each takes the row resampled last
// and the next source row (the last row again once they run out), emits the
// leading copies before the first segment, and hands both rows with the
// segment's length and divider to `segment`, which emits its rows while the
// target has room, the first being the row resampled last.
template <typename T, typename Divider, typename Segment>
int32_t walkSegments(ResizeFrame& f, Segment segment) {
  const int32_t n = f.samples();
  const int32_t sourceHeight = f.sourceHeight(), targetHeight = f.targetHeight();
  Spans<Divider> segments(targetHeight / sourceHeight, targetHeight % sourceHeight, sourceHeight);
  T* last = f.working<T>(0);
  T* spare = f.working<T>(1);
  int32_t r = f.fetch(0, last);
  if (r != SUCCESS) return r;
  int32_t nextSource = 1;
  bool first = true;
  while (f.emitted() < targetHeight) {
    T* previous = last;
    T* next = spare;
    const int32_t q = segments.next();
    if (nextSource < sourceHeight) {
      if ((r = f.fetch(nextSource++, next)) != SUCCESS) return r;
    } else {
      std::memcpy(next, previous, static_cast<size_t>(n) * sizeof(T));
    }
    last = next;
    spare = previous;
    if (first) {
      // Never further than the second-to-last row, so the segment's own
      // first row still fits.
      for (int32_t copies = std::min(q / 2, targetHeight - 1); copies > 0; --copies)
        if ((r = f.emit(previous)) != SUCCESS) return r;
      first = false;
    }
    if ((r = segment(previous, next, q, segments.divider())) != SUCCESS) return r;
  }
  return SUCCESS;
}

// Each row computed directly: row j of a segment of q rows from v towards w
// is floor(((q - j) v + j w) / q), the same value growRows's increments reach.
int32_t blendRows(ResizeFrame& f) {
  const int32_t n = f.samples(), targetHeight = f.targetHeight();
  uint8_t* blend = f.working<uint8_t>(2);
  return walkSegments<uint8_t, SmallDivider>(
      f, [&](const uint8_t* previous, const uint8_t* next, int32_t q, const SmallDivider& divide) {
        int32_t r = f.emit(previous);
        for (int32_t j = 1; r == SUCCESS && j < q && f.emitted() < targetHeight; ++j) {
          blendRows8(previous, next, blend, n, static_cast<uint32_t>(q - j), static_cast<uint32_t>(j), divide);
          r = f.emit(blend);
        }
        return r;
      });
}

// Each row of a segment adds, per sample, floor(d / q) to the one before
// and carries the remainder of d / q in an error accumulator.
template <typename T, typename Divider>
int32_t growRows(ResizeFrame& f) {
  const int32_t n = f.samples(), targetHeight = f.targetHeight();
  int32_t* increment = f.words(0);
  int32_t* rest = f.words(1);
  int32_t* error = f.words(2);
  return walkSegments<T, Divider>(f, [&](T* previous, const T* next, int32_t q, const Divider& divide) {
    if (q > 1) {
      for (int32_t i = 0; i < n; ++i) {
        floorDivide(int32_t{next[i]} - int32_t{previous[i]}, q, divide, &increment[i], &rest[i]);
        error[i] = 0;
      }
    }
    for (int32_t j = 0; j < q && f.emitted() < targetHeight; ++j) {
      if (j > 0) {
        for (int32_t i = 0; i < n; ++i) {
          int32_t value = previous[i] + increment[i];
          int32_t e = error[i] + rest[i];
          if (e >= q) {
            e -= q;
            ++value;
          }
          error[i] = e;
          previous[i] = static_cast<T>(value);
        }
      }
      const int32_t r = f.emit(previous);
      if (r != SUCCESS) return r;
    }
    return int32_t{SUCCESS};
  });
}

template <typename T>
int32_t growSamples(ResizeFrame& f) {
  // A difference plus q - 1 is the largest numerator of a segment's division.
  const uint64_t largest =
      ((uint64_t{1} << f.sampleBits()) - 1) + static_cast<uint64_t>(f.targetHeight() / f.sourceHeight());
  return largest < kExactDivideLimit ? growRows<T, ExactDivider>(f) : growRows<T, PlainDivider>(f);
}

int32_t run(ResizeFrame& f) {
  if (!growing(f)) {
    const int32_t step = f.sourceHeight() / f.targetHeight(), remainder = f.sourceHeight() % f.targetHeight();
    return averageRows(f, step, remainder);
  }
  if (blended(f)) return blendRows(f);
  return f.sampleBits() == 8 ? growSamples<uint8_t>(f) : growSamples<uint16_t>(f);
}

constexpr ResizeMethod kResample{RowMethod::Resample, plan, run};

}  // namespace
}  // namespace pntg

extern "C" int32_t resizeResample(BitmapDesc* bitmap, int32_t width, int32_t height) {
  return pntg::runResize(bitmap, width, height, pntg::kResample);
}
