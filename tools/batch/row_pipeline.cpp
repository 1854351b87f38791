// Rows read, made and written.
#include "batch/row_pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/ordered_jobs.h"
#include "formats/image_file.h"
#include "formats/image_read.h"
#include "image/consumed_rows.h"
#include "io/output_file.h"

namespace pntg::tool {
namespace {

// How far the reader may run ahead of the worker, and how often the worker
// tells it how far it has got.
constexpr uint32_t kReadAheadBytes = 4u << 20;
constexpr int32_t kRowsPerReport = 32;

// How far something has got (the image's shape known, rows read), for
// another thread to wait on.
class RowsDone {
 public:
  void finish(int32_t rows) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      rows_ = rows;
    }
    changed_.notify_all();
  }
  void waitFor(int32_t row) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return rows_ > row; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int32_t rows_ = 0;
};

// Joins a thread on every way out of a scope, first letting it past any
// wait on `release`.
struct JoinOnExit {
  std::thread& thread;
  RowsDone& release;
  ~JoinOnExit() {
    release.finish(INT32_MAX);
    joinIfRunning(thread);
  }
};

// Rows on their way to the writer. A worker thread makes them into a ring
// of rows ahead of the writer, which takes them in order; the worker waits
// while the ring is full, so the output is never held whole, and making
// rows runs beside compressing them. When no thread can be started, the
// writer makes each row itself as it asks for it.
class MadeRows : public ImageRows {
 public:
  // `make(y, out)` makes row y into `out` (rowBytes bytes); false when it
  // cannot, after which no row is asked for again.
  using Make = std::function<bool(int32_t y, uint8_t* out)>;

  MadeRows(int32_t height, size_t rowBytes, Make make)
      : height_(height),
        rowBytes_(rowBytes),
        slots_(int32_t(std::max<size_t>(2, std::min(kRingBytes / std::max<size_t>(1, rowBytes), size_t(height))))),
        make_(std::move(make)),
        ring_(size_t(slots_) * rowBytes) {
    try {
      worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      // Made on demand in row(), one slot at a time.
    }
  }
  ~MadeRows() { stop(); }

  // Tells the worker to make no more rows and waits for it.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    taken_.notify_all();
    joinIfRunning(worker_);
  }

  const uint8_t* row(int32_t y, std::string* error) override {
    if (!worker_.joinable()) {
      if (make_(y, ring_.data())) return ring_.data();
      *error = "row " + std::to_string(y) + " could not be made";
      return nullptr;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    rowsTaken_ = y;  // the rows above are written: their slots are free
    taken_.notify_all();
    made_.wait(lock, [&] { return rowsMade_ > y || failed_; });
    if (rowsMade_ > y) return slot(y);
    *error = "row " + std::to_string(y) + " could not be made";
    return nullptr;
  }

 private:
  static constexpr size_t kRingBytes = 256 * 1024;

  uint8_t* slot(int32_t y) { return ring_.data() + size_t(y % slots_) * rowBytes_; }

  void work() {
    for (int32_t y = 0; y < height_; ++y) {
      {
        // Row y takes the slot of row y - slots, once the writer is past it.
        std::unique_lock<std::mutex> lock(mutex_);
        taken_.wait(lock, [&] { return rowsTaken_ > y - slots_ || stopping_; });
        if (stopping_) return;
      }
      const bool made = make_(y, slot(y));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (made) rowsMade_ = y + 1;
        failed_ = !made;
      }
      made_.notify_all();
      if (!made) return;
    }
  }

  const int32_t height_;
  const size_t rowBytes_;
  const int32_t slots_;
  const Make make_;
  std::vector<uint8_t> ring_;
  std::mutex mutex_;
  std::condition_variable made_, taken_;
  int32_t rowsMade_ = 0;   // rows 0 to rowsMade_ - 1 are in the ring or written
  int32_t rowsTaken_ = 0;  // rows 0 to rowsTaken_ - 1 are written
  bool failed_ = false, stopping_ = false;
  std::thread worker_;
};

}  // namespace

Outcome convertRows(const std::string& input, const std::string& target, const FileFormat& format, WriteOptions write,
                    RowMaker& maker, Progress* progress) {
  Image image;
  std::string error, readError;
  RowsDone header, read, made;  // the image's shape is known; rows read so far; rows made so far
  std::atomic<bool> begun{false}, readFailed{false};
  // The reader keeps at most a few megabytes ahead of the worker, which
  // gives the rows back behind it: what lies between is all of the input
  // that is held. A reader running on this thread, before the rows are
  // made, never waits.
  const std::thread::id caller = std::this_thread::get_id();
  RowListener listener{[&](const Image&) {
                         begun = true;
                         header.finish(1);
                       },
                       [&](int32_t n) {
                         read.finish(n);
                         // Never less than a report's rows: the reports must reach it.
                         const int32_t ahead =
                             std::max(kRowsPerReport, int32_t(kReadAheadBytes / std::max<uint32_t>(1, image.stride)));
                         if (std::this_thread::get_id() != caller) made.waitFor(n - ahead - 1);
                       }};
  // What the reader throws (memory that cannot be had) is thrown again here.
  std::exception_ptr readThrew;
  std::thread reader = startOrRun([&] {
    try {
      if (!readInputImage(input, target, &image, &readError, &listener)) readFailed = true;
    } catch (...) {
      readThrew = std::current_exception();
      readFailed = true;
    }
    if (readFailed) read.finish(INT32_MAX);  // wakes a worker waiting for rows that will not come
    header.finish(1);
  });
  JoinOnExit readerJoined{reader, made};
  header.waitFor(0);
  if (!begun) {
    joinIfRunning(reader);
    if (readThrew) std::rethrow_exception(readThrew);
    return Outcome::failed(readError);
  }

  Image out;
  Outcome started = maker.start(image, &out);
  if (!started.ok) return started;
  OutputFile file;
  if (!file.open(target, &error)) return Outcome::failedOn(target, error);
  Outcome rowFailed;
  int shown = -1;
  ConsumedRows consumed(image);
  MadeRows rows(out.height, out.stride, [&](int32_t y, uint8_t* line) {
    read.waitFor(y);
    if (readFailed) return false;
    rowFailed = maker.row(y, image.pixels.data() + size_t(y) * image.stride, line);
    if (!rowFailed.ok) return false;
    // The rows above y are done with. Row y itself is kept a little longer:
    // it may be the last row read so far, which a reader may still look at
    // as the row above the one it decodes.
    consumed.upTo(y);
    if ((y + 1) % kRowsPerReport == 0) made.finish(y + 1);
    const int percent = int(int64_t(y + 1) * 100 / image.height);
    if (progress && percent != shown) {
      progress->update(input, percent);
      shown = percent;
    }
    return true;
  });
  write.rows = &rows;
  const bool written = writeImage(file.stream(), out, format, &error, write);
  rows.stop();
  made.finish(INT32_MAX);
  joinIfRunning(reader);
  if (readThrew) std::rethrow_exception(readThrew);
  if (readFailed) return Outcome::failed(readError);
  if (!rowFailed.ok) return rowFailed;
  if (!written || !file.commit(&error)) return Outcome::failedOn(target, error);
  return Outcome();
}

}  // namespace pntg::tool
