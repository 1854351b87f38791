// fltSave from memory to in-memory I/O: a 576 x 720 bitmap saved as it is,
// and a 1000 x 1000 bitmap that the module copies and stretches first. The
// file written is checked against the pixels once, outside the timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "filter/macpaint_format.h"
#include "pntg/filter_api.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"
#include "support/memory_io.h"

extern "C" int32_t PNTG_STDCALL fltSave(SaveParams* params);

namespace {

constexpr int kRowBytes = pntg::macpaint::kRowBytes;

// A host whose rows are already 1 bit per pixel: fetch copies the first 72
// bytes of the module's row.
struct Host {
  uint8_t row[kRowBytes];
  uint8_t conversion[16] = {};
  std::vector<uint8_t> wide;
};
int32_t PNTG_CDECL prepare(BitmapDesc*, void** state, int32_t, void** saveSlot, uint8_t** rowBuffer, int32_t, int32_t,
                           int32_t, void** conversion) {
  Host* host = static_cast<Host*>(*saveSlot);
  *state = host;
  *rowBuffer = host->row;
  host->conversion[SAVE_CONVERSION_POLARITY] = 1;  // rows already have 1 = black
  *conversion = host->conversion;
  return 1;
}
int32_t PNTG_CDECL fetch(BitmapDesc* bitmap, void* state, uint8_t* rowBuffer, int32_t row, int32_t, void*, int32_t,
                         int32_t, void*) {
  Host* host = static_cast<Host*>(state);
  host->wide.resize(size_t(bitmap->bytesPerLine));
  int32_t r = bmpGetRow(bitmap, host->wide.data(), row, bitmap->bytesPerLine);
  std::memcpy(rowBuffer, host->wide.data(), kRowBytes);
  return r > 0 ? 1 : r;
}
int32_t PNTG_CDECL finish(BitmapDesc*, void**, void**, uint8_t**, void**) { return 1; }

// Pixels of a drawing-like pattern: runs, edges and some noise.
bool pixelAt(int x, int y) { return ((x / 17 + y / 23) % 3 == 0) || ((x * 7 + y * 13) % 29 == 0); }

// A top-first 1-bit bitmap of the pattern.
BitmapDesc makeBitmap(int32_t width, int32_t height) {
  BitmapDesc d;
  bmpInit(&d, width, height, 1);
  d.orientation = 0;
  bmpAlloc(&d, ALLOC_AUTO);
  std::vector<uint8_t> row(size_t(d.bytesPerLine));
  for (int32_t y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int32_t x = 0; x < width; ++x)
      if (pixelAt(x, y)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    bmpPutRow(&d, row.data(), y, d.bytesPerLine);
  }
  return d;
}

// The file's rows unpacked equal the pattern at the scaled positions.
bool fileShows(const std::vector<uint8_t>& file, int32_t width, int32_t height) {
  size_t at = pntg::macpaint::kMacBinaryDataOffset;
  for (int32_t y = 0; y < pntg::macpaint::kHeight; ++y) {
    uint8_t row[kRowBytes + 128];
    int n = 0;
    while (n < kRowBytes && at < file.size()) {
      uint8_t c = file[at++];
      int count = c >= 128 ? 257 - c : c + 1;
      for (int k = 0; k < count; ++k) row[n++] = c >= 128 ? file[at] : file[at + size_t(k)];
      at += c >= 128 ? 1 : size_t(count);
    }
    if (n != kRowBytes) return false;
    for (int32_t x = 0; x < pntg::macpaint::kWidth; ++x) {
      bool have = row[x / 8] & (0x80 >> (x % 8));
      if (have != pixelAt(x * width / pntg::macpaint::kWidth, y * height / pntg::macpaint::kHeight)) return false;
    }
  }
  return at == file.size();
}

void saveLoop(benchmark::State& state, int32_t width, int32_t height) {
  BitmapDesc bitmap = makeBitmap(width, height);
  pntg::test::MemoryFiles files;
  HostSettings settings = files.settings();
  Host host;
  const bool asIs = width == pntg::macpaint::kWidth && height == pntg::macpaint::kHeight;
  SaveParams params = saveParamsFor("bench.mac", &bitmap, asIs, &host, prepare, fetch, finish, &settings);
  const int32_t first = fltSave(&params);
  const std::vector<uint8_t>* file = files.get("bench.mac");  // the same vector on every save
  if (first != SUCCESS || !file || !fileShows(*file, width, height)) {
    state.SkipWithError("the file written does not show the bitmap");
  } else {
    for (auto _ : state) {
      if (fltSave(&params) != SUCCESS) {
        state.SkipWithError("fltSave failed");
        break;
      }
      benchmark::DoNotOptimize(file->data());
    }
    state.counters["file_bytes"] = double(file->size());
  }
  bmpFree(&bitmap);
}

void BM_SaveAsIs576x720(benchmark::State& state) { saveLoop(state, 576, 720); }
BENCHMARK(BM_SaveAsIs576x720)->Unit(benchmark::kMicrosecond);

void BM_SaveStretched1000x1000(benchmark::State& state) { saveLoop(state, 1000, 1000); }
BENCHMARK(BM_SaveStretched1000x1000)->Unit(benchmark::kMicrosecond);

}  // namespace
