// The run-length row store: the RunStore record, packed reads and writes at
// byte-aligned columns (splicing new pixels into a row's runs), and the
// exchange of whole rows as RunLists. Formats are described in
// pntg/run_store.h; the pool in pntg/run_pool.h.
#include "pntg/run_store.h"

#include <algorithm>
#include <cstring>

#include "pntg/heap.h"
#include "pntg/row_access.h"
#include "runtime/checked_size.h"

namespace {

RunStore* storeOf(const BitmapDesc* desc) { return static_cast<RunStore*>(desc->pStorage); }

uint16_t* rowRuns(RunStore* store, const RowEntry* entry) {
  return static_cast<uint16_t*>(poolData(store->pool, entry->offset));
}

uint32_t width(const BitmapDesc* desc) { return static_cast<uint32_t>(desc->width); }

// The first pixel of a packed transfer: the column rounded down to a whole
// byte; false when that is not inside the row.
bool startPixel(const BitmapDesc* desc, int32_t column, uint32_t* position) {
  if (column < 0 || column >= desc->width) return false;
  *position = static_cast<uint32_t>(column) & ~7u;
  return true;
}

// Pixels of this row a transfer of `bytes` from `position` covers, and the
// bytes of the caller's buffer the row takes.
struct RowSpan {
  uint32_t pixels;
  uint32_t bytes;
};
RowSpan rowSpan(const BitmapDesc* desc, uint32_t position, uint32_t bytes) {
  uint64_t pixels = std::min<uint64_t>(width(desc) - position, uint64_t{8} * bytes);
  uint32_t rowBytes = static_cast<uint32_t>(desc->bytesPerLine) - position / 8;
  return {static_cast<uint32_t>(pixels), std::min(rowBytes, bytes)};
}

// The split template: n = (width + 65535) / 65535, then the width as n
// pieces (65535 each but the last, which takes the rest), written twice.
void* makeSplitTemplate(uint32_t pixels) {
  uint32_t n = static_cast<uint32_t>((uint64_t{pixels} + RUN_MAX) / RUN_MAX);
  auto* block = static_cast<uint8_t*>(heapAlloc(4 + 2 * 2 * n));
  if (!block) return nullptr;
  std::memcpy(block, &n, 4);
  auto* pieces = reinterpret_cast<uint16_t*>(block + 4);
  for (uint32_t copy = 0; copy < 2; ++copy) {
    uint32_t left = pixels;
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t piece = static_cast<uint16_t>(i + 1 < n ? RUN_MAX : left);
      pieces[copy * n + i] = piece;
      left -= piece;
    }
  }
  return block;
}

// A blank row as a run list: its width, in pieces of at most 65535 joined by
// zero-length 1-runs. The runs written.
uint32_t blankRuns(uint32_t pixels, uint16_t* runs) {
  uint32_t n = 0;
  while (pixels > RUN_MAX) {
    runs[n++] = RUN_MAX;
    runs[n++] = 0;
    pixels -= RUN_MAX;
  }
  runs[n++] = static_cast<uint16_t>(pixels);
  return n;
}

}  // namespace

extern "C" int32_t runStoreCreate(BitmapDesc* desc) {
  if (desc->width <= 0 || desc->height < 0) return 0;
  const pntg::CheckedSize recordBytes =
      pntg::CheckedSize(sizeof(RowEntry)).times(uint32_t(desc->height)).plus(offsetof(RunStore, rows));
  const pntg::CheckedSize scratchBytes = pntg::CheckedSize(width(desc)).times(2).plus(8);
  if (!recordBytes.ok() || !scratchBytes.ok()) return 0;

  auto* store = static_cast<RunStore*>(heapAllocZero(recordBytes.value()));
  if (!store) return 0;
  store->scratchSize = scratchBytes.value();
  bool made = (store->scratch = static_cast<uint16_t*>(heapAlloc(store->scratchSize))) != nullptr &&
              (width(desc) <= RUN_MAX || (store->splitTemplate = makeSplitTemplate(width(desc))) != nullptr) &&
              (store->pool = poolCreate(desc)) != nullptr;
  if (!made) {
    heapFree(store->splitTemplate);
    heapFree(store->scratch);
    heapFree(store);
    return 0;
  }
  desc->hStorage = 0;
  desc->pStorage = store;
  return 1;
}

extern "C" void runStoreRelease(BitmapDesc* desc) {
  RunStore* store = storeOf(desc);
  if (!store) return;
  poolDestroy(store->pool);
  heapFree(store->splitTemplate);
  heapFree(store->scratch);
  heapFree(store);
}

extern "C" int32_t runRead(BitmapDesc* desc, void* dst, RowEntry* entry, int32_t column, int32_t bytes) {
  uint32_t position;
  if (!startPixel(desc, column, &position)) return ERR_INV_PARAM;
  RunStore* store = storeOf(desc);
  auto* out = static_cast<uint8_t*>(dst);
  for (uint32_t left = bytes > 0 ? static_cast<uint32_t>(bytes) : 0; left > 0; ++entry, position = 0) {
    RowSpan span = rowSpan(desc, position, left);
    runDecode(entry->offset ? rowRuns(store, entry) : nullptr, out, position, span.pixels);
    out += span.bytes;
    left -= span.bytes;
  }
  return bytes;
}

extern "C" int32_t runWrite(BitmapDesc* desc, const void* src, RowEntry* entry, int32_t column, int32_t bytes) {
  uint32_t position;
  if (!startPixel(desc, column, &position)) return ERR_INV_PARAM;
  const auto* in = static_cast<const uint8_t*>(src);
  for (uint32_t left = bytes > 0 ? static_cast<uint32_t>(bytes) : 0; left > 0; ++entry, position = 0) {
    RowSpan span = rowSpan(desc, position, left);
    int32_t status = runSplice(desc, entry, in, position, span.pixels);
    if (status <= 0) return status;
    in += span.bytes;
    left -= span.bytes;
  }
  return bytes;
}

extern "C" int32_t runSplice(BitmapDesc* desc, RowEntry* entry, const uint8_t* src, uint32_t pos, uint32_t n) {
  RunStore* store = storeOf(desc);
  // A whole row discards the old runs instead of splicing into them.
  if (n == width(desc) && entry->offset) {
    poolFree(store->pool, entry->offset);
    entry->offset = 0;
  }
  if (!entry->offset) return runNewRow(desc, entry, src, pos, n);

  const uint16_t* runs = rowRuns(store, entry);
  uint32_t count = entry->count;

  // Head: run i holds the pixel before pos; h of its pixels lie before pos.
  uint32_t i = 0;
  int32_t headValue = 0;
  uint32_t h = pos;
  while (h != 0 && h > runs[i]) {
    h -= runs[i++];
    headValue ^= 1;
  }

  // Tail: run j holds the last replaced pixel; r of its pixels follow it.
  uint32_t j = i;
  uint32_t r;
  int32_t tailValue = headValue;
  if (n <= runs[i] - h) {
    r = runs[i] - h - n;
  } else {
    uint32_t e = n + h - runs[i];
    ++j;
    tailValue ^= 1;
    while (e > runs[j]) {
      e -= runs[j++];
      tailValue ^= 1;
    }
    r = runs[j] - e;
  }

  // Replacement: h pixels of the head value, the source, r of the tail value.
  uint16_t* cursor = store->scratch;
  int32_t nextValue;
  runEncode(&cursor, &nextValue, static_cast<int32_t>(h), headValue, src, n, r, tailValue);
  // Ending exactly at a run boundary with the other value than the run
  // after the tail: that run joins the last one written, so that the runs
  // after it keep their values.
  int32_t lastValue = nextValue ^ 1;
  if (r == 0 && tailValue != lastValue && j + 1 < count) {
    ++j;
    --cursor;
    runEncode(&cursor, &nextValue, *cursor, lastValue, nullptr, 0, runs[j], lastValue);
  }
  uint32_t m = static_cast<uint32_t>(cursor - store->scratch);
  int64_t d = static_cast<int64_t>(m) - (j - i + 1);
  uint32_t newCount = static_cast<uint32_t>(count + d);

  if (d > 0) {
    uint32_t block = poolRealloc(&store->pool, entry->offset, 2 * newCount);
    if (!block) return ERR_NOMEM;
    entry->offset = block;
  }
  uint16_t* row = rowRuns(store, entry);
  if (d != 0) std::memmove(row + j + 1 + d, row + j + 1, 2 * (count - j - 1));
  std::memcpy(row + i, store->scratch, 2 * m);
  if (d < 0) poolRealloc(&store->pool, entry->offset, 2 * newCount);
  entry->count = newCount;
  return SUCCESS;
}

extern "C" int32_t runNewRow(BitmapDesc* desc, RowEntry* entry, const uint8_t* src, uint32_t pos, uint32_t n) {
  RunStore* store = storeOf(desc);
  uint16_t* cursor = store->scratch;
  int32_t nextValue;
  runEncode(&cursor, &nextValue, static_cast<int32_t>(pos), 0, src, n, width(desc) - pos - n, 0);
  uint32_t count = static_cast<uint32_t>(cursor - store->scratch);
  uint32_t block = poolAlloc(&store->pool, 2 * count);
  if (!block) return ERR_NOMEM;
  entry->offset = block;
  entry->count = count;
  std::memcpy(rowRuns(store, entry), store->scratch, 2 * count);
  return SUCCESS;
}

extern "C" int32_t runImport(BitmapDesc* desc, const void* lists, RowEntry* entry, int32_t rows) {
  RunStore* store = storeOf(desc);
  const auto* list = static_cast<const RunList*>(lists);
  for (int32_t k = 0; k < rows; ++k, ++entry, list = runListNext(list)) {
    uint32_t n = static_cast<uint32_t>(list->count);
    uint32_t block = entry->offset;
    if (!block) {
      block = poolAlloc(&store->pool, 2 * n);
    } else if (entry->count != n) {
      block = poolRealloc(&store->pool, block, 2 * n);
    }
    if (!block) return ERR_NOMEM;
    entry->offset = block;
    entry->count = n;
    std::memcpy(rowRuns(store, entry), runListRuns(list), 2 * n);
  }
  return SUCCESS;
}

extern "C" int32_t runExport(BitmapDesc* desc, void* lists, RowEntry* entry, int32_t rows) {
  RunStore* store = storeOf(desc);
  auto* list = static_cast<RunList*>(lists);
  for (int32_t k = 0; k < rows; ++k, ++entry, list = runListNext(list)) {
    if (!entry->offset) {
      list->count = static_cast<int32_t>(blankRuns(width(desc), runListRuns(list)));
    } else {
      list->count = static_cast<int32_t>(entry->count);
      std::memcpy(runListRuns(list), rowRuns(store, entry), 2 * entry->count);
    }
  }
  return SUCCESS;
}

extern "C" int32_t runListsCheck(const BitmapDesc* desc, const void* lists, int32_t rows) {
  const auto* list = static_cast<const RunList*>(lists);
  for (int32_t k = 0; k < rows; ++k, list = runListNext(list)) {
    if (list->count < 1) return ERR_INV_PARAM;
    uint64_t pixels = 0;
    for (int32_t i = 0; i < list->count; ++i) pixels += runListRuns(list)[i];
    if (pixels != width(desc)) return ERR_INV_PARAM;
  }
  return SUCCESS;
}

extern "C" uint32_t runListMaxRuns(const BitmapDesc* desc) {
  // Packed rows encode to at most one run a pixel plus the empty first run;
  // blank rows wider than RUN_MAX export as pieces, fewer than that.
  uint32_t most = width(desc) + 1;
  const RunStore* store = storeOf(desc);
  if (!(desc->flags & BMP_COMPRESSED) || !store) return most;
  for (int32_t y = 0; y < desc->height; ++y) most = std::max(most, store->rows[y].count);
  return most;
}

extern "C" int32_t rowToRuns(BitmapDesc* desc, void* rowBuffer, void* lists, int32_t row, int32_t start,
                             int32_t pixels) {
  if (start < 0 || start >= desc->width) return ERR_INV_PARAM;
  auto* buffer = static_cast<uint8_t*>(rowBuffer);
  auto* list = static_cast<RunList*>(lists);
  for (int32_t left = pixels; left > 0; ++row, start = 0, list = runListNext(list)) {
    uint32_t n = std::min<uint32_t>(width(desc) - start, static_cast<uint32_t>(left));
    uint32_t b = static_cast<uint32_t>(start) % 8;
    int32_t status = bmpGetRowPart(desc, buffer, row, start, static_cast<int32_t>((n + b + 7) / 8));
    if (status < 0) return status;
    // The b pixels before start share its byte: cleared here, they are
    // counted into the first 0-run and cancelled by the negative start.
    if (b > 0) buffer[0] &= static_cast<uint8_t>(0xFF >> b);
    uint16_t* cursor = runListRuns(list);
    int32_t nextValue;
    runEncode(&cursor, &nextValue, -static_cast<int32_t>(b), 0, buffer, n + b, 0, 0);
    list->count = static_cast<int32_t>(cursor - runListRuns(list));
    left -= static_cast<int32_t>(n);
  }
  return pixels;
}
