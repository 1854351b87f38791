// PNG's row filters undone on 64 rows of 6000 colour pixels (3 bytes) of
// smooth gradients under fine noise, as a photograph, every row filtered
// with the one filter timed (Paeth also with SSE2 alone, as on a processor
// without SSE4.1). Each checks once, outside the timing, that the rows came
// back as they were before filtering.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "formats/png/png_unfilter.h"

namespace {

constexpr size_t kWidth = 6000, kRows = 64, kBpp = 3, kRowBytes = kBpp * kWidth;

using Bytes = std::vector<uint8_t>;

int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

const Bytes& photoRows() {
  static const Bytes rows = [] {
    Bytes p(kRowBytes * kRows);
    uint32_t noise = 1;
    for (size_t y = 0; y < kRows; ++y)
      for (size_t x = 0; x < kWidth; ++x) {
        uint8_t* px = &p[y * kRowBytes + kBpp * x];
        noise = noise * 1103515245u + 12345u;
        const int grain = int(noise >> 27) - 16;
        px[0] = uint8_t(std::clamp(int(x * 255 / kWidth) + grain, 0, 255));
        px[1] = uint8_t(std::clamp(int(y * 4) + grain / 2, 0, 255));
        px[2] = uint8_t(std::clamp(int((x + y) * 255 / kWidth) - grain, 0, 255));
      }
    return p;
  }();
  return rows;
}

// The rows filtered with `type`, each behind its type byte, and slack for
// the kernels' reads past the last row.
Bytes filtered(int type) {
  const Bytes& rows = photoRows();
  Bytes out;
  for (size_t y = 0; y < kRows; ++y) {
    out.push_back(uint8_t(type));
    for (size_t i = 0; i < kRowBytes; ++i) {
      const size_t at = y * kRowBytes + i;
      const int a = i >= kBpp ? rows[at - kBpp] : 0, b = y ? rows[at - kRowBytes] : 0,
                c = i >= kBpp && y ? rows[at - kRowBytes - kBpp] : 0;
      const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
      out.push_back(uint8_t(rows[at] - predicted));
    }
  }
  out.resize(out.size() + pntg::tool::kUnfilterSlack);
  return out;
}

using Kernel = bool (*)(uint8_t, const uint8_t*, const uint8_t*, uint8_t*, size_t, uint32_t);

void unfilterLoop(benchmark::State& state, int type, Kernel unfilter = pntg::tool::unfilterRow) {
  const Bytes in = filtered(type);
  Bytes out(kRowBytes * kRows + pntg::tool::kUnfilterSlack);
  const Bytes zeros(kRowBytes + pntg::tool::kUnfilterSlack, 0);
  for (auto _ : state) {
    for (size_t y = 0; y < kRows; ++y) {
      const uint8_t* row = &in[y * (kRowBytes + 1)];
      const uint8_t* prior = y ? &out[(y - 1) * kRowBytes] : zeros.data();
      unfilter(row[0], row + 1, prior, &out[y * kRowBytes], kRowBytes, kBpp);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kWidth * kRows));
  if (!std::equal(photoRows().begin(), photoRows().end(), out.begin())) state.SkipWithError("other rows came back");
}

void BM_UnfilterRgbSub(benchmark::State& state) { unfilterLoop(state, 1); }
BENCHMARK(BM_UnfilterRgbSub);
void BM_UnfilterRgbAverage(benchmark::State& state) { unfilterLoop(state, 3); }
BENCHMARK(BM_UnfilterRgbAverage);
void BM_UnfilterRgbPaeth(benchmark::State& state) { unfilterLoop(state, 4); }
BENCHMARK(BM_UnfilterRgbPaeth);
void BM_UnfilterRgbPaethSse2(benchmark::State& state) { unfilterLoop(state, 4, pntg::tool::unfilterRowSse2); }
BENCHMARK(BM_UnfilterRgbPaethSse2);

}  // namespace
