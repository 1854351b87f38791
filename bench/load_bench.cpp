// fltLoad from an in-memory file through redirected I/O, against two
// yardsticks measured in the same run: a memcpy of the 51840 row bytes
// (x_memcpy) and a plain decoder of the same file that unpacks every row
// with 8-byte stores and hands it to the same row callback (x_plain), the
// least a loader can do. Line art (a few packets a row), noise (nearly all literals) and
// white (one packet a row, where the load's own cost shows). The host
// callback stores every row, as a real host does, and the stored image is
// checked against the source.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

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

int32_t PNTG_CDECL storeRow(void* userData, BitmapDesc*, const uint8_t* row, uint32_t, int32_t index, int32_t, void*) {
  std::memcpy(static_cast<uint8_t*>(userData) + index * pntg::test::kMacPaintRowBytes, row,
              pntg::test::kMacPaintRowBytes);
  return SUCCESS;
}

// Seconds per copy of the image's row bytes, the yardstick of the loads.
double memcpySeconds() {
  static const double seconds = [] {
    std::vector<uint8_t> from = pntg::test::noiseImage(), to(from.size());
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

// The plain decoder: the packed rows of a MacPaint file (data from 640)
// unpacked into one row buffer, runs by 8-byte stores, literals by memcpy,
// with no checks (its inputs are well formed), each row handed to the same
// row callback as fltLoad's. What fltLoad takes beyond it is its own work:
// I/O through the thread's context, buffers, the bitmap and palette, checks.
// The stores are spelt out: left to itself the compiler turns the run loop
// into a ladder of branches that takes twice as long.
__attribute__((noinline)) void plainDecode(const uint8_t* in, RowCallback callback, void* userData) {
  alignas(16) uint8_t row[pntg::test::kMacPaintRowBytes + 8];
  for (int32_t index = 0; index < pntg::test::kMacPaintHeight; ++index) {
    for (uint8_t* out = row; out < row + pntg::test::kMacPaintRowBytes;) {
      uint32_t control = *in++;
      if (control >= 128) {
        uint32_t n = 257 - control;
        __m128i run = _mm_set1_epi8(static_cast<char>(*in++));
        for (uint32_t i = 0; i < n; i += 8) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), run);
        out += n;
      } else {
        std::memcpy(out, in, control + 1);
        in += control + 1;
        out += control + 1;
      }
    }
    callback(userData, nullptr, row, 0, index, 1, nullptr);
  }
}

// Seconds per plain decode of `file`, whose image must come out as `image`.
double plainSeconds(const std::vector<uint8_t>& file, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> out(image.size());
  constexpr int kDecodes = 5000;
  auto start = Clock::now();
  for (int i = 0; i < kDecodes; ++i) {
    benchmark::DoNotOptimize(file.data());
    plainDecode(file.data() + 640, storeRow, out.data());
    benchmark::ClobberMemory();
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count() / kDecodes;
  return out == image ? seconds : -1;
}

void BM_MemcpyImage(benchmark::State& state) {
  std::vector<uint8_t> from = pntg::test::noiseImage(), to(from.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(from.data());
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_MemcpyImage);

void loadLoop(benchmark::State& state, const std::vector<uint8_t>& image) {
  pntg::test::MemoryFiles files;
  files.put("bench.mac", pntg::test::macpaintFile(image));
  HostSettings settings = files.settings();
  std::vector<uint8_t> stored(image.size());
  LoadParams params = loadParamsFor("bench.mac", nullptr, storeRow, stored.data(), &settings);
  double yardstick = memcpySeconds();
  double plain = plainSeconds(*files.get("bench.mac"), image);
  if (plain < 0) state.SkipWithError("the plain decoder is wrong");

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
  double perLoad =
      std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  if (stored != image) state.SkipWithError("stored rows differ from the image");
  state.counters["file_bytes"] = static_cast<double>(files.get("bench.mac")->size());
  state.counters["x_memcpy"] = perLoad / yardstick;
  state.counters["x_plain"] = perLoad / plain;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}

void BM_LoadLineArt(benchmark::State& state) { loadLoop(state, pntg::test::lineArtImage()); }
BENCHMARK(BM_LoadLineArt);

void BM_LoadLiteralHeavy(benchmark::State& state) { loadLoop(state, pntg::test::noiseImage()); }
BENCHMARK(BM_LoadLiteralHeavy);

// All white, one packet a row: the cost of a load beside its packets.
void BM_LoadWhite(benchmark::State& state) {
  loadLoop(state, std::vector<uint8_t>(pntg::test::kMacPaintImageBytes, 0));
}
BENCHMARK(BM_LoadWhite);

}  // namespace
