// resizeFavorBlack on line-art pages in compressed (run-length) and packed
// storage: a MacPaint page to half and to 160 x 200, a 600 dpi letter page
// (2400 x 3000) to the MacPaint page, the same page with a halftone band
// (many more runs), and 64 rows 70,000 pixels wide. Each reports ns per
// target row beside the source's runs per row and the target's pixels per
// row, so that the cost can be read against both. Every result is checked:
// the full-width lines of the page must come out as black target rows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "pntg/palette.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace {

constexpr int32_t kLineEvery = 24, kLineRow = 7;  // full-width lines on rows 7, 31, 55, ...

// Line art: full-width lines every 24 rows, vertical lines every 40
// columns, a diagonal every 200 columns, and small glyph-like marks, one
// pixel thin. With `halftone`, the middle third of the page is a 50 %
// checkerboard, a run per pixel.
void drawRow(std::vector<uint8_t>& row, int32_t width, int32_t y, int32_t height, bool halftone) {
  std::fill(row.begin(), row.end(), 0);
  auto set = [&](int32_t x) { row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); };
  if (y % kLineEvery == kLineRow) {
    for (int32_t x = 0; x < width; ++x) set(x);
    return;
  }
  if (halftone && y >= height / 3 && y < 2 * height / 3) {
    for (int32_t x = y % 2; x < width; x += 2) set(x);
    return;
  }
  for (int32_t x = 0; x < width; x += 40) set(x);
  for (int32_t x = y % 200; x < width; x += 200) set(x);
  if (y % kLineEvery > 10 && y % kLineEvery < 18)
    for (int32_t x = 13; x + 5 < width; x += 17) {
      set(x);
      if ((x + y) % 3) set(x + 2);
      if ((x * y) % 5 == 0) set(x + 4);
    }
}

BitmapDesc makePage(int32_t width, int32_t height, bool compressed, bool halftone) {
  BitmapDesc d;
  bmpInit(&d, width, height, 1);
  d.orientation = 0;
  bmpAlloc(&d, compressed ? ALLOC_COMPRESSED : ALLOC_AUTO);
  const ColorEntry whiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  d.hPalette = palCreate(whiteBlack, 2);
  std::vector<uint8_t> row(size_t(d.bytesPerLine));
  for (int32_t y = 0; y < height; ++y) {
    drawRow(row, width, y, height, halftone);
    bmpPutRow(&d, row.data(), y, d.bytesPerLine);
  }
  return d;
}

// Runs per source row, as bmpGetRunRows hands them to the resize.
double runsPerRow(BitmapDesc* d) {
  std::vector<uint8_t> list(4 + 2 * (size_t(d->width) + 2));
  uint64_t runs = 0;
  for (int32_t y = 0; y < d->height; ++y) {
    bmpGetRunRows(d, nullptr, list.data(), y, 1);
    int32_t count;
    std::memcpy(&count, list.data(), 4);
    runs += uint32_t(count);
  }
  return double(runs) / d->height;
}

// Every target row that holds a full-width source line is black all across.
bool linesKept(BitmapDesc* source, BitmapDesc* target) {
  std::vector<uint8_t> row(size_t(target->bytesPerLine));
  for (int32_t y = kLineRow; y < source->height; y += kLineEvery) {
    // The target row whose block of source rows holds y.
    int32_t i = int32_t((int64_t{y + 1} * target->height - 1) / source->height);
    bmpGetRow(target, row.data(), i, target->bytesPerLine);
    for (int32_t x = 0; x < target->width; ++x)
      if (!(row[size_t(x / 8)] & (0x80 >> (x % 8)))) return false;
  }
  return true;
}

void BM_FavorBlack(benchmark::State& state) {
  const int32_t sw = int32_t(state.range(0)), sh = int32_t(state.range(1));
  const int32_t tw = int32_t(state.range(2)), th = int32_t(state.range(3));
  const bool compressed = state.range(4) != 0, halftone = state.range(5) != 0;
  BitmapDesc source = makePage(sw, sh, compressed, halftone);
  BitmapDesc target;
  bmpInit(&target, tw, th, 1);
  target.orientation = 0;
  bmpAlloc(&target, compressed ? ALLOC_COMPRESSED : ALLOC_AUTO);
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (resizeFavorBlack(&source, &target) != SUCCESS) {
      state.SkipWithError("resizeFavorBlack failed");
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (!linesKept(&source, &target)) state.SkipWithError("a full-width line was lost");
  state.counters["ns_per_target_row"] = seconds * 1e9 / double(state.iterations()) / th;
  state.counters["source_runs_per_row"] = runsPerRow(&source);
  state.counters["target_pixels_per_row"] = tw;
  state.SetLabel(compressed ? "compressed" : "packed");
  bmpFree(&target);
  bmpFree(&source);
}

void pages(benchmark::internal::Benchmark* b) {
  for (int64_t compressed : {1, 0}) {
    b->Args({576, 720, 288, 360, compressed, 0});
    b->Args({576, 720, 160, 200, compressed, 0});
    b->Args({2400, 3000, 576, 720, compressed, 0});
    b->Args({2400, 3000, 576, 720, compressed, 1});
    b->Args({70000, 64, 7000, 32, compressed, 0});
    b->Args({70000, 64, 700, 8, compressed, 0});
  }
  b->ArgNames({"sw", "sh", "tw", "th", "rle", "halftone"});
}
BENCHMARK(BM_FavorBlack)->Apply(pages)->Unit(benchmark::kMicrosecond);

}  // namespace
