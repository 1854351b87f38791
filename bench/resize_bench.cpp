// Nearest-neighbour resize of an 8-bit 6000 x 4000 bitmap to 1500 x 1000
// and to 12000 x 8000, against a memcpy of the target's bytes in the same
// run. Two figures each: resizeNearest into a target whose storage already
// exists (the kernel), and bmpResize as a caller uses it (with the new
// storage made and the old released). Every result is checked once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "pntg/copy.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

uint8_t valueAt(int32_t x, int32_t y) { return uint8_t(x * 7 + y * 3); }

BitmapDesc makeSource() {
  BitmapDesc d;
  bmpInit(&d, kWidth, kHeight, 8);
  bmpAlloc(&d, ALLOC_AUTO);
  std::vector<uint8_t> row(size_t(d.bytesPerLine));
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) row[size_t(x)] = valueAt(x, y);
    bmpPutRow(&d, row.data(), y, d.bytesPerLine);
  }
  return d;
}

// Every 37th row and column of the result are the source's at floor(k * from / to).
bool resizedCorrectly(BitmapDesc* d) {
  std::vector<uint8_t> row(size_t(d->bytesPerLine));
  for (int32_t y = 0; y < d->height; y += 37) {
    bmpGetRow(d, row.data(), y, d->bytesPerLine);
    int32_t sy = int32_t(int64_t{y} * kHeight / d->height);
    for (int32_t x = 0; x < d->width; x += 37)
      if (row[size_t(x)] != valueAt(int32_t(int64_t{x} * kWidth / d->width), sy)) return false;
  }
  return true;
}

// Seconds of one memcpy of `bytes` between two buffers already in memory.
double memcpySeconds(size_t bytes) {
  std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void BM_ResizeNearestKernel(benchmark::State& state) {
  int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
  BitmapDesc source = makeSource();
  BitmapDesc target;
  bmpCreateLike(&target, &source, width, height, 8, CREATE_ALLOC);
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (resizeNearest(&source, &target, 0) != SUCCESS) {
      state.SkipWithError("resizeNearest failed");
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (!resizedCorrectly(&target)) state.SkipWithError("wrong pixels");
  state.counters["x_memcpy"] =
      seconds / double(state.iterations()) / memcpySeconds(size_t(target.bytesPerLine) * size_t(height));
  bmpRelease(&target, 0);
  bmpFree(&source);
}
BENCHMARK(BM_ResizeNearestKernel)->Args({1500, 1000})->Args({12000, 8000})->Unit(benchmark::kMillisecond);

void BM_BmpResizeNearest(benchmark::State& state) {
  int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
  BitmapDesc source = makeSource();
  double seconds = 0;
  bool checked = false;
  for (auto _ : state) {
    state.PauseTiming();
    BitmapDesc work;
    bmpCopy(&work, &source);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    int32_t r = bmpResize(&work, width, height, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    if (r != SUCCESS || (!checked && !resizedCorrectly(&work))) state.SkipWithError("bmpResize failed");
    checked = true;
    bmpFree(&work);
    state.ResumeTiming();
  }
  int32_t bytesPerLine = (width * 8 + 31) / 32 * 4;
  state.counters["x_memcpy"] =
      seconds / double(state.iterations()) / memcpySeconds(size_t(bytesPerLine) * size_t(height));
  bmpFree(&source);
}
BENCHMARK(BM_BmpResizeNearest)->Args({1500, 1000})->Args({12000, 8000})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
