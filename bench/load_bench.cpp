// fltLoad from an in-memory file through redirected I/O, against a memcpy of
// the 51840 row bytes measured in the same run (x_memcpy): line art (a few
// packets a row), noise (nearly all literals) and white (one packet a row).
// The host callback stores every row, as a real host does, and the stored
// image is checked against the source.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "pntg/filter_api.h"
#include "pntg/os_palette.h"
#include "support/macpaint_builder.h"
#include "support/memory_io.h"

extern "C" int32_t PNTG_STDCALL fltLoad(LoadParams* params);

namespace {

using Clock = std::chrono::steady_clock;

int32_t PNTG_CDECL storeRow(void* userData, BitmapDesc*, const uint8_t* row, uint32_t, int32_t index, int32_t,
                            void*) {
  std::memcpy(static_cast<uint8_t*>(userData) + index * pntgtest::kMacPaintRowBytes, row,
              pntgtest::kMacPaintRowBytes);
  return SUCCESS;
}

// Seconds per copy of the image's row bytes, the yardstick of the loads.
double memcpySeconds() {
  static const double seconds = [] {
    std::vector<uint8_t> from = pntgtest::noiseImage(), to(from.size());
    constexpr int kCopies = 20000;
    auto start = Clock::now();
    for (int i = 0; i < kCopies; ++i) {
      benchmark::DoNotOptimize(from.data());
      std::memcpy(to.data(), from.data(), from.size());
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / kCopies;
  }();
  return seconds;
}

void BM_MemcpyImage(benchmark::State& state) {
  std::vector<uint8_t> from = pntgtest::noiseImage(), to(from.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(from.data());
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_MemcpyImage);

void loadLoop(benchmark::State& state, const std::vector<uint8_t>& image) {
  pntgtest::MemoryFiles files;
  files.put("bench.mac", pntgtest::macpaintFile(image));
  HostSettings settings = files.settings();
  std::vector<uint8_t> stored(image.size());
  LoadParams params = loadParamsFor("bench.mac", nullptr, storeRow, stored.data(), &settings);
  double yardstick = memcpySeconds();

  auto start = Clock::now();
  for (auto _ : state) {
    BitmapDesc bitmap{};
    bitmap.bitsPerPixel = 1;
    params.bitmap = &bitmap;
    if (fltLoad(&params) != SUCCESS) {
      state.SkipWithError("load failed");
      break;
    }
    osDeleteObject(bitmap.hPalette);
  }
  double perLoad = std::chrono::duration<double>(Clock::now() - start).count() /
                   static_cast<double>(state.iterations());
  if (stored != image) state.SkipWithError("stored rows differ from the image");
  state.counters["file_bytes"] = static_cast<double>(files.get("bench.mac")->size());
  state.counters["x_memcpy"] = perLoad / yardstick;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}

void BM_LoadLineArt(benchmark::State& state) { loadLoop(state, pntgtest::lineArtImage()); }
BENCHMARK(BM_LoadLineArt);

void BM_LoadLiteralHeavy(benchmark::State& state) { loadLoop(state, pntgtest::noiseImage()); }
BENCHMARK(BM_LoadLiteralHeavy);

// All white, one packet a row: the cost of a load beside its packets.
void BM_LoadWhite(benchmark::State& state) { loadLoop(state, std::vector<uint8_t>(pntgtest::kMacPaintImageBytes, 0)); }
BENCHMARK(BM_LoadWhite);

}  // namespace
