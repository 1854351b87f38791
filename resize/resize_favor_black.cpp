// resizeFavorBlack: the resize of 1-bit bitmaps that keeps thin black detail.
//
// Each target pixel covers a block of source pixels: the columns
// floor(j * sw / tw) up to floor((j + 1) * sw / tw) when the width shrinks
// (the one column floor(j * sw / tw) when it grows), and the rows from the
// target row's source row up to the next target row's. It counts the black
// pixels of its block and turns black when the count reaches a threshold far
// below half the block, so a one-pixel line through a 4 x 4 block (4 of 16)
// still shows.
//
// All work is on run lists: a row walks its runs once and the target
// columns once beside them, adding whole black runs to the columns they
// cover when the width shrinks and sampling one pixel a column when it
// grows. A source row is fetched only for the target row that
// first maps to it; target rows that map to the same source row write the
// finished run list again.
#include <algorithm>
#include <cstring>

#include "pntg/heap.h"
#include "pntg/palette.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/run_store.h"
#include "pntg/storage.h"
#include "resize/resize_steps.h"

namespace {

using pntg::Axis;
using pntg::HeapBuffer;
using pntg::Progress;

constexpr uint32_t kUint32Max = 0xFFFFFFFFu;

// The black count at which a target pixel turns black, from s, the integer
// square root of the block's area (saturated at 32 bits): 1 up to s = 2,
// s - 1 for s = 3 and 4, s above.
uint32_t blackThreshold(uint32_t blockWidth, uint32_t blockHeight) {
  uint64_t area = uint64_t{blockWidth} * blockHeight;
  uint32_t s = intSqrt(area > kUint32Max ? kUint32Max : static_cast<uint32_t>(area));
  if (s <= 2) return 1;
  if (s <= 4) return s - 1;
  return s;
}

class FavorBlack {
 public:
  FavorBlack(BitmapDesc* source, BitmapDesc* target)
      : source_(source),
        target_(target),
        columns_(source->width, target->width),
        rows_(source->height, target->height),
        sourceWidth_(static_cast<uint32_t>(source->width)),
        targetWidth_(static_cast<uint32_t>(target->width)),
        blockWidth_(static_cast<uint32_t>(std::max(columns_.step, 1))),
        blockHeight_(std::max(rows_.step, 1)),
        threshold_(blackThreshold(blockWidth_, static_cast<uint32_t>(blockHeight_))),
        // A falling grey ramp (entry 0 white) makes value 1 black; every
        // other palette value 0. The target shares the source's palette.
        blackValue_(bmpIsGray(source) == 2 ? 1 : 0) {}

  // The five working buffers; false when one cannot be had.
  bool allocate() {
    // Sized for the longest list the source can return (its compressed rows
    // come back as they were stored) and never below 2 x width + 8 bytes.
    uint64_t sourceRuns = std::max<uint64_t>(uint64_t{sourceWidth_} + 2, runListMaxRuns(source_));
    uint64_t listBytes = RUN_LIST_BYTES(0) + 2 * sourceRuns;
    if (listBytes > kUint32Max) return false;
    // Runs of at most RUN_MAX joined by empty runs: a target row of w pixels
    // needs at most w + 1 runs (each piece of a long run stands for more
    // than the two empty runs that join it).
    uint64_t targetListBytes = RUN_LIST_BYTES(0) + 2 * (uint64_t{targetWidth_} + 1);
    if (targetListBytes > kUint32Max || uint64_t{targetWidth_} * 4 > kUint32Max) return false;
    // bmpGetRunRows reads packed rows of the source through this buffer.
    packedRow_ = HeapBuffer(static_cast<uint32_t>(source_->bytesPerLine));
    sourceList_ = HeapBuffer(static_cast<uint32_t>(listBytes));
    counters_ = HeapBuffer(targetWidth_ * 4);
    targetList_ = HeapBuffer(static_cast<uint32_t>(targetListBytes));
    targetRow_ = HeapBuffer(static_cast<uint32_t>(target_->bytesPerLine));
    return packedRow_ && sourceList_ && counters_ && targetList_ && targetRow_;
  }

  // Every target row in order; the last callback result, SUCCESS without a
  // callback, or the status of the first failing run-list transfer.
  int32_t run() {
    const int32_t targetHeight = target_->height;
    Progress progress(targetHeight);
    int32_t r = progress.start();
    int32_t y = 0;
    int32_t lastBuilt = -1;
    for (int32_t i = 0; r == SUCCESS && i < targetHeight; ++i) {
      if (y > lastBuilt) {
        // The target row that alone maps to its source row (the next one
        // already maps further) also takes the row after it.
        r = buildRow(y, blockHeight_ + (rows_.nextCarries() ? 1 : 0));
        if (r < SUCCESS) return r;
        lastBuilt = y;
      }
      y += rows_.advance();
      int32_t row = target_->orientation == ORIENTATION_BOTTOM_FIRST ? targetHeight - 1 - i : i;
      r = bmpPutRunRows(target_, targetRow_.get(), targetList_.get(), row, 1);
      if (r < SUCCESS) return r;
      r = progress.rowDone();
    }
    return r;
  }

 private:
  // Counts `rows` source rows from `first` on (the last source row standing
  // in for any beyond it) and turns the counts into the target run list.
  int32_t buildRow(int32_t first, int32_t rows) {
    const int32_t lastRow = source_->height - 1;
    auto* counters = counters_.get<uint32_t>();
    std::memset(counters, 0, targetWidth_ * 4);
    // Counts cannot wrap unless a block holds more than 2^32 pixels; then
    // they are held at the threshold after each row, which decides the same.
    bool mayWrap = uint64_t{blockWidth_ + 1} * static_cast<uint32_t>(rows) > kUint32Max;
    auto* list = sourceList_.get<RunList>();
    int32_t fetched = -1;
    for (int32_t k = 0, f = std::min(first, lastRow); k < rows; ++k, f = std::min(f + 1, lastRow)) {
      if (f != fetched) {
        int32_t index = source_->orientation == ORIENTATION_BOTTOM_FIRST ? lastRow - f : f;
        int32_t status = bmpGetRunRows(source_, packedRow_.get(), list, index, 1);
        if (status < SUCCESS) return status;
        fetched = f;
      }
      uint32_t count = list->count > 0 ? static_cast<uint32_t>(list->count) : 0;
      if (targetWidth_ < sourceWidth_) {
        countShrinking(runListRuns(list), count);
      } else {
        countGrowing(runListRuns(list), count);
      }
      if (mayWrap) {
        for (uint32_t j = 0; j < targetWidth_; ++j) counters[j] = std::min(counters[j], threshold_);
      }
    }
    buildTargetList();
    return SUCCESS;
  }

  // The first run (value 0) is black when value 0 is black.
  bool firstRunBlack() const { return blackValue_ == 0; }

  // Shrinking: column j covers source pixels floor(j * sw / tw) up to
  // floor((j + 1) * sw / tw), block width pixels and one more on each carry
  // of the column accumulator. The columns are walked beside the runs, so
  // positions advance by additions alone and never overflow; each black run
  // adds its pixels to the columns it covers. Runs past the source width (a
  // damaged list) are cut, so no column beyond the last is reached.
  void countShrinking(const uint16_t* runs, uint32_t count) {
    auto* counters = counters_.get<uint32_t>();
    const uint32_t remainder = static_cast<uint32_t>(columns_.remainder);
    uint32_t j = 0;
    uint32_t end = blockWidth_;        // floor((j + 1) * sw / tw)
    uint32_t accumulator = remainder;  // (j + 1) * remainder mod tw
    auto nextColumn = [&] {
      ++j;
      end += blockWidth_;
      accumulator += remainder;
      if (accumulator >= targetWidth_) {
        accumulator -= targetWidth_;
        ++end;
      }
    };
    bool black = firstRunBlack();
    for (uint32_t i = 0, x = 0; i < count && x < sourceWidth_; ++i, black = !black) {
      const uint32_t stop = std::min(x + runs[i], sourceWidth_);
      if (black && stop > x) {
        while (end <= x) nextColumn();
        for (uint32_t at = x;;) {
          uint32_t upto = std::min(stop, end);
          counters[j] += upto - at;
          if (upto == stop) break;
          at = upto;
          nextColumn();
        }
      }
      x += runs[i];
    }
  }

  // Growing (or the same width): target column j samples source pixel
  // floor(j * sw / tw), one pixel of the current run consumed on each carry.
  // Columns beyond the end of a short (damaged) list stay white.
  void countGrowing(const uint16_t* runs, uint32_t count) {
    if (count == 0) return;
    auto* counters = counters_.get<uint32_t>();
    const uint32_t remainder = static_cast<uint32_t>(columns_.remainder);
    uint32_t i = 0;
    uint32_t left = runs[0];
    bool black = firstRunBlack();
    uint32_t accumulator = 0;
    for (uint32_t j = 0; j < targetWidth_; ++j) {
      while (left == 0) {  // empty runs only flip the colour
        if (++i == count) return;
        left = runs[i];
        black = !black;
      }
      if (black) ++counters[j];
      accumulator += remainder;
      if (accumulator >= targetWidth_) {
        accumulator -= targetWidth_;
        --left;
      }
    }
  }

  // The target run list from the counters: a column is black when its count
  // reaches the threshold. The first run has value 0 (empty when the first
  // column has value 1); each stretch of columns of one value is a run, and
  // one longer than RUN_MAX goes on after an empty run of the other value.
  void buildTargetList() {
    const auto* counters = counters_.get<uint32_t>();
    auto* list = targetList_.get<RunList>();
    uint16_t* runs = runListRuns(list);
    const uint32_t white = 1u - blackValue_;
    uint32_t n = 0;
    runs[0] = 0;
    for (uint32_t j = 0; j < targetWidth_;) {
      const bool inked = counters[j] >= threshold_;
      uint32_t k = j + 1;
      while (k < targetWidth_ && (counters[k] >= threshold_) == inked) ++k;
      // Runs alternate from value 0: a stretch of value 0 at the start
      // fills the first run, every other stretch starts a new one.
      if (j > 0 || (inked ? blackValue_ : white) != 0) runs[++n] = 0;
      for (uint32_t length = k - j; length > 0;) {
        uint32_t piece = std::min(length, RUN_MAX - runs[n]);
        runs[n] = static_cast<uint16_t>(runs[n] + piece);
        length -= piece;
        if (length > 0) {
          runs[++n] = 0;
          runs[++n] = 0;
        }
      }
      j = k;
    }
    list->count = static_cast<int32_t>(n + 1);
  }

  BitmapDesc* source_;
  BitmapDesc* target_;
  Axis columns_;
  Axis rows_;
  uint32_t sourceWidth_;
  uint32_t targetWidth_;
  uint32_t blockWidth_;
  int32_t blockHeight_;
  uint32_t threshold_;
  uint32_t blackValue_;
  HeapBuffer packedRow_;
  HeapBuffer sourceList_;
  HeapBuffer counters_;
  HeapBuffer targetList_;
  HeapBuffer targetRow_;
};

bool oneBitWithRows(const BitmapDesc* d) {
  return d && (d->flags & BMP_ALLOCATED) && d->bitsPerPixel == 1 && d->width >= 1 && d->height >= 1;
}

}  // namespace

extern "C" uint32_t intSqrt(uint32_t a) {
  if (a == 0) return 0;
  if (a < 4) return 1;
  // Newton's step on r and a / r, which lie either side of the root: their
  // mean moves r until the two differ by at most one; the smaller is the floor.
  uint32_t r = a / 2;
  uint32_t half;
  do {
    uint32_t c = a / r;
    half = (r > c ? r - c : c - r) / 2;
    r = std::min(r, c) + half;
  } while (half != 0);
  return r;
}

extern "C" int32_t resizeFavorBlack(BitmapDesc* source, BitmapDesc* target) {
  if (!oneBitWithRows(source) || !oneBitWithRows(target)) return ERR_INV_BITMAP;
  FavorBlack resize(source, target);
  if (!resize.allocate()) return ERR_NOMEM;
  pntg::LockGuard sourceLock(source);
  pntg::LockGuard targetLock(target);
  return resize.run();
}
