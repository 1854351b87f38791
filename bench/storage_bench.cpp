// Bitmap storage: every row of a 576 x 720 1-bit page written and read back
// in each storage kind; compressed rows of line art at widths 576, 8192 and
// 65535 with the same runs, whole and in part, to show that the cost follows
// runs and bytes rather than pixels; and the size of the compressed form of
// line-art pages against their packed size. Every benchmark checks the
// pixels it moved.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "filter/macpaint_format.h"
#include "pntg/macpaint.h"
#include "pntg/os_hooks.h"
#include "pntg/packbits.h"
#include "pntg/row_access.h"
#include "pntg/run_store.h"
#include "pntg/storage.h"
#include "support/host_storage.h"

namespace {

constexpr int32_t kPageWidth = pntg::macpaint::kWidth;
constexpr int32_t kPageHeight = pntg::macpaint::kHeight;
constexpr int32_t kPageRowBytes = pntg::macpaint::kRowBytes;

// Black strokes in a white row: (start, length) in pixels of a 576-pixel row.
struct Stroke {
  int32_t start, length;
};
constexpr Stroke kStrokes[] = {{12, 2},   {40, 1},  {41, 3},  {90, 6},  {130, 1},  {160, 2},
                               {200, 12}, {260, 1}, {290, 4}, {330, 2}, {371, 1},  {400, 9},
                               {452, 2},  {470, 1}, {500, 3}, {530, 1}, {555, 16}, {573, 2}};

void setPixels(uint8_t* row, int32_t start, int32_t length) {
  for (int32_t x = start; x < start + length; ++x) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// A line-art row of `width` pixels: the strokes above at positions scaled to
// the width, lengths unchanged, so every width has the same runs.
std::vector<uint8_t> lineArtRow(int32_t width, int32_t bytesPerLine, int32_t shift) {
  std::vector<uint8_t> row(static_cast<size_t>(bytesPerLine));
  for (const Stroke& s : kStrokes) {
    int64_t start = (int64_t{s.start} + shift) % (kPageWidth - 16) * width / kPageWidth;
    setPixels(row.data(), static_cast<int32_t>(start), s.length);
  }
  return row;
}

// A line-art page: ruled text-like rows of strokes, a frame and blank bands.
std::vector<uint8_t> lineArtPage() {
  std::vector<uint8_t> page(static_cast<size_t>(kPageRowBytes) * kPageHeight);
  for (int32_t y = 0; y < kPageHeight; ++y) {
    uint8_t* row = page.data() + static_cast<size_t>(y) * kPageRowBytes;
    if (y < 8 || y >= kPageHeight - 8 || (y / 40) % 3 == 2) {
      if (y == 4 || y == kPageHeight - 5) setPixels(row, 4, kPageWidth - 8);
    } else {
      std::vector<uint8_t> strokes = lineArtRow(kPageWidth, kPageRowBytes, (y * 37) % 200);
      std::memcpy(row, strokes.data(), strokes.size());
    }
    setPixels(row, 4, 1);
    setPixels(row, kPageWidth - 5, 1);
  }
  return page;
}

enum Kind { kSingle, kTiles, kSmallTiles, kCompressed, kGlobal, kTempFile };
const char* const kKindNames[] = {
    "single mapping", "tiles", "tiles of 8 rows", "run-length rows", "host global memory", "host temporary file"};

// A page bitmap of the kind; null when it could not be made.
struct PageBitmap {
  explicit PageBitmap(Kind kind) {
    bmpInit(&desc, kPageWidth, kPageHeight, 1);
    switch (kind) {
      case kSingle: ok = bmpAlloc(&desc, ALLOC_SINGLE) == SUCCESS; break;
      case kTiles: ok = bmpAlloc(&desc, ALLOC_TILED) == SUCCESS; break;
      case kSmallTiles:
        osLimitSet(OS_LIMIT_MAPPING_BYTES, 10 * kPageRowBytes);
        osLimitSet(OS_LIMIT_AVAIL_PHYS, 1u << 30);
        ok = bmpAlloc(&desc, ALLOC_TILED) == SUCCESS;
        osFailReset();
        break;
      case kCompressed: ok = bmpAlloc(&desc, ALLOC_COMPRESSED) == SUCCESS; break;
      case kGlobal: ok = pntg::test::makeHostGlobal(&desc, 0) && bmpLock(&desc) == 0; break;
      case kTempFile:
        ok = pntg::test::makeHostTempFile(&desc, (std::filesystem::temp_directory_path() / "pntg-bench-rows").string());
        break;
    }
  }
  ~PageBitmap() { bmpFree(&desc); }
  BitmapDesc desc;
  bool ok = false;
};

void BM_PageWriteRead(benchmark::State& state) {
  auto kind = static_cast<Kind>(state.range(0));
  state.SetLabel(kKindNames[kind]);
  PageBitmap bitmap(kind);
  if (!bitmap.ok) {
    state.SkipWithError("storage could not be made");
    return;
  }
  std::vector<uint8_t> page = lineArtPage();
  std::vector<uint8_t> back(page.size());
  for (auto _ : state) {
    for (int32_t y = 0; y < kPageHeight; ++y) {
      bmpPutRow(&bitmap.desc, page.data() + static_cast<size_t>(y) * kPageRowBytes, y, kPageRowBytes);
    }
    for (int32_t y = 0; y < kPageHeight; ++y) {
      bmpGetRow(&bitmap.desc, back.data() + static_cast<size_t>(y) * kPageRowBytes, y, kPageRowBytes);
    }
    benchmark::ClobberMemory();
  }
  if (back != page) state.SkipWithError("the page read back differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_PageWriteRead)->DenseRange(kSingle, kTempFile)->Unit(benchmark::kMicrosecond);

// Compressed line-art rows of the benchmark's width, each holding the same
// strokes; the bitmap has 64 rows, written in turn.
struct WideRows {
  static constexpr int32_t kRows = 64;
  explicit WideRows(int32_t width) {
    bmpInit(&desc, width, kRows, 1);
    ok = bmpAlloc(&desc, ALLOC_COMPRESSED) == SUCCESS;
    row = lineArtRow(width, desc.bytesPerLine, 0);
    for (int32_t y = 0; ok && y < kRows; ++y) ok = bmpPutRow(&desc, row.data(), y, desc.bytesPerLine) > 0;
  }
  ~WideRows() { bmpFree(&desc); }
  // The runs of row y.
  uint32_t runs(int32_t y) const { return static_cast<const RunStore*>(desc.pStorage)->rows[y].count; }
  BitmapDesc desc;
  std::vector<uint8_t> row;
  bool ok = false;
};

void BM_CompressedWholeRow(benchmark::State& state) {
  WideRows rows(static_cast<int32_t>(state.range(0)));
  std::vector<uint8_t> back(rows.row.size());
  const int32_t bytes = rows.desc.bytesPerLine;
  int32_t y = 0;
  for (auto _ : state) {
    bmpPutRow(&rows.desc, rows.row.data(), y, bytes);
    bmpGetRow(&rows.desc, back.data(), y, bytes);
    y = (y + 1) % WideRows::kRows;
  }
  if (!rows.ok || back != rows.row) state.SkipWithError("the row read back differs");
  state.counters["runs"] = rows.runs(0);
  state.counters["bytes"] = bytes;
}
BENCHMARK(BM_CompressedWholeRow)->Arg(576)->Arg(8192)->Arg(65535);

// 8 bytes written and read at the stroke nearest the middle of the row.
void BM_CompressedPartRow(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0));
  WideRows rows(width);
  const int32_t column = static_cast<int32_t>(int64_t{kStrokes[10].start} * width / kPageWidth) & ~7;
  const uint8_t* part = rows.row.data() + column / 8;
  uint8_t back[8];
  int32_t y = 0;
  for (auto _ : state) {
    bmpPutRowPart(&rows.desc, part, y, column, 8);
    bmpGetRowPart(&rows.desc, back, y, column, 8);
    y = (y + 1) % WideRows::kRows;
  }
  if (!rows.ok || std::memcmp(back, part, 8) != 0) state.SkipWithError("the part read back differs");
  state.counters["runs"] = rows.runs(0);
}
BENCHMARK(BM_CompressedPartRow)->Arg(576)->Arg(8192)->Arg(65535);

// The compressed form of a page: dataSize (the pool) and the bytes its
// rows' runs take (blocks with their headers), against the packed size.
void measureCompressedPage(benchmark::State& state, const std::vector<uint8_t>& page) {
  BitmapDesc desc;
  bmpInit(&desc, kPageWidth, kPageHeight, 1);
  if (bmpAlloc(&desc, ALLOC_COMPRESSED) != SUCCESS) {
    state.SkipWithError("no run-length storage");
    return;
  }
  std::vector<uint8_t> back(page.size());
  for (auto _ : state) {
    bmpPutRow(&desc, page.data(), 0, static_cast<int32_t>(page.size()));
    bmpGetRow(&desc, back.data(), 0, static_cast<int32_t>(back.size()));
  }
  if (back != page) state.SkipWithError("the page read back differs");
  const auto* store = static_cast<const RunStore*>(desc.pStorage);
  uint64_t runBytes = 0;
  for (int32_t y = 0; y < kPageHeight; ++y) {
    if (store->rows[y].offset) runBytes += poolBlock(store->pool, store->rows[y].offset)->dataSize + POOL_BLOCK_HEADER;
  }
  state.counters["packed"] = static_cast<double>(page.size());
  state.counters["dataSize"] = desc.dataSize;
  state.counters["runBytes"] = static_cast<double>(runBytes);
  state.counters["runs/packed"] = static_cast<double>(runBytes) / static_cast<double>(page.size());
  bmpFree(&desc);
}

void BM_CompressedPageSize(benchmark::State& state) { measureCompressedPage(state, lineArtPage()); }
BENCHMARK(BM_CompressedPageSize)->Unit(benchmark::kMicrosecond);

// The pixels of a MacPaint file, or empty when it does not decode whole.
std::vector<uint8_t> decodeMacPaint(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t offset = static_cast<size_t>(macpaintImageOffset(file.data(), static_cast<uint32_t>(file.size())));
  if (offset == 0) return {};
  std::vector<uint8_t> page(static_cast<size_t>(pntg::macpaint::kImageBytes) + PACKBITS_OUTPUT_SLACK);
  for (int32_t y = 0; y < kPageHeight; ++y) {
    if (offset > file.size()) return {};
    PackBitsResult result = packbitsDecodeRow(file.data() + offset, static_cast<uint32_t>(file.size() - offset),
                                              page.data() + static_cast<size_t>(y) * kPageRowBytes, kPageRowBytes);
    if (result.status != PACKBITS_COMPLETE) return {};
    offset += result.consumed;
  }
  page.resize(static_cast<size_t>(pntg::macpaint::kImageBytes));
  return page;
}

// The compressed size of each real sample page, when the samples are there.
[[maybe_unused]] const bool kSamplesRegistered = [] {
  std::filesystem::path dir = std::filesystem::path(PNTG_SAMPLES_DIR) / "macpaint";
  if (!std::filesystem::is_directory(dir)) return false;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() != ".md" &&
        entry.path().string().find("not-macpaint") == std::string::npos) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    auto page = std::make_shared<std::vector<uint8_t>>(decodeMacPaint(file));
    if (page->empty()) continue;
    benchmark::RegisterBenchmark(("BM_CompressedSamplePage/" + file.filename().string()).c_str(),
                                 [page](benchmark::State& state) { measureCompressedPage(state, *page); })
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
