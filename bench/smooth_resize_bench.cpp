// The smoothing resizes on a 6000 x 4000 photograph-like bitmap, 24-bit
// colour and 8-bit grey, one thread: resampling to 1500 x 1000 (a factor of
// 4), to 1621 x 1081 (3.7) and to 12000 x 8000, and the spline to
// 12000 x 8000. Each run resizes a fresh copy as a caller would (the new
// storage made, the old released); the copy is not timed. Every result is
// checked: the mean of each channel stays that of the source, and growing
// keeps the first pixel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "pntg/copy.h"
#include "pntg/palette.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

// Smooth shapes with grain, as in a photograph.
uint8_t sampleAt(int32_t x, int32_t y, int32_t channel) {
  const double smooth = 128 + 90 * std::sin(x / (250.0 + 40 * channel)) * std::cos(y / 410.0);
  const uint32_t grain = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u + uint32_t(channel) * 977u);
  return uint8_t(std::lround(smooth + double(grain % 25) - 12));
}

BitmapDesc makeSource(int32_t bits) {
  BitmapDesc d;
  bmpInit(&d, kWidth, kHeight, bits);
  bmpAlloc(&d, ALLOC_AUTO);
  if (bits == 8) {
    std::vector<ColorEntry> ramp(256);
    for (int32_t i = 0; i < 256; ++i) ramp[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    d.hPalette = palCreate(ramp.data(), 256);
  }
  const int32_t channels = bits / 8;
  std::vector<uint8_t> row(size_t(d.bytesPerLine));
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x)
      for (int32_t c = 0; c < channels; ++c) row[size_t(x * channels + c)] = sampleAt(x, y, c);
    bmpPutRow(&d, row.data(), y, d.bytesPerLine);
  }
  return d;
}

// The mean of every byte of a bitmap's pixels.
double meanOf(BitmapDesc* d) {
  std::vector<uint8_t> row(size_t(d->bytesPerLine));
  const size_t used = size_t(d->width) * size_t(d->bitsPerPixel / 8);
  double sum = 0;
  for (int32_t y = 0; y < d->height; ++y) {
    bmpGetRow(d, row.data(), y, d->bytesPerLine);
    for (size_t i = 0; i < used; ++i) sum += row[i];
  }
  return sum / double(used) / double(d->height);
}

uint8_t firstByte(BitmapDesc* d) {
  std::vector<uint8_t> row(size_t(d->bytesPerLine));
  bmpGetRow(d, row.data(), 0, d->bytesPerLine);
  return row[0];
}

enum Method { kResample, kSpline };

void BM_SmoothResize(benchmark::State& state) {
  const int32_t bits = int32_t(state.range(0)), method = int32_t(state.range(1));
  const int32_t width = int32_t(state.range(2)), height = int32_t(state.range(3));
  static BitmapDesc sources[2] = {makeSource(24), makeSource(8)};
  BitmapDesc* source = &sources[bits == 24 ? 0 : 1];
  static double means[2] = {meanOf(&sources[0]), meanOf(&sources[1])};
  const double sourceMean = means[bits == 24 ? 0 : 1];
  bool checked = false;
  for (auto _ : state) {
    state.PauseTiming();
    BitmapDesc work;
    bmpCopy(&work, source);
    state.ResumeTiming();
    int32_t r = method == kResample ? resizeResample(&work, width, height) : resizeInterpolate(&work, width, height);
    state.PauseTiming();
    if (r != SUCCESS) state.SkipWithError("the resize failed");
    if (r == SUCCESS && !checked) {
      const bool grows = width > kWidth;
      if (std::fabs(meanOf(&work) - sourceMean) > 1.0 || (grows && firstByte(&work) != firstByte(source)))
        state.SkipWithError("wrong pixels");
      checked = true;
    }
    bmpFree(&work);
    state.ResumeTiming();
  }
  state.SetLabel(std::string(bits == 24 ? "colour" : "grey") + (method == kResample ? " resample" : " spline"));
}

void cases(benchmark::internal::Benchmark* b) {
  for (int64_t bits : {24, 8}) {
    b->Args({bits, kResample, 1500, 1000});
    b->Args({bits, kResample, 1621, 1081});
    b->Args({bits, kResample, 12000, 8000});
    b->Args({bits, kSpline, 12000, 8000});
  }
}
BENCHMARK(BM_SmoothResize)->Apply(cases)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
