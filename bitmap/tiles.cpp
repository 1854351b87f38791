// Tiled storage: when one mapping of the whole bitmap cannot be had, the rows
// go into a set of smaller mappings of R rows each (the last takes the rest),
// listed in a TileTable. Tiles of 64 MB are tried first; when the system
// reports enough memory, ever smaller tiles down to about 8 rows follow.
#include <cstddef>

#include "pntg/os_memory.h"
#include "pntg/storage.h"
#include "runtime/checked_size.h"

extern "C" int32_t memAvailable(uint32_t bytes) {
  OsMemoryStatus status{};
  status.dwLength = sizeof status;
  osGlobalMemoryStatus(&status);
  // Summed without wrapping: two large figures must not add up to a small
  // one; more than 32 bits of memory is enough for any request.
  const pntg::CheckedSize total = pntg::CheckedSize(status.dwAvailPhys).plus(status.dwAvailPageFile);
  return !total.ok() || total.value() >= bytes ? 1 : 0;
}

extern "C" int32_t tilesTry(BitmapDesc* desc, uint32_t tileBytes) {
  if (desc->bytesPerLine <= 0 || desc->height <= 0) return -1;
  uint32_t stride = static_cast<uint32_t>(desc->bytesPerLine);
  uint32_t height = static_cast<uint32_t>(desc->height);
  if (tileBytes < stride) tileBytes = stride;
  desc->hStorage = 0;
  uint32_t rows = tileBytes / stride;  // R
  uint32_t tileSize = rows * stride;   // T
  uint32_t count = pntg::divideRoundingUp(height, rows);
  if (!pntg::CheckedSize(count).times(sizeof(TileEntry)).plus(offsetof(TileTable, tiles)).ok()) return -1;

  auto* table = static_cast<TileTable*>(gmemAlloc(TILE_TABLE_BYTES(count)));
  desc->pStorage = table;
  if (!table) return -1;
  table->count = static_cast<int32_t>(count);
  table->rowsPerTile = static_cast<int32_t>(rows);
  uint32_t lastSize = (height - rows * (count - 1)) * stride;
  for (uint32_t t = 0; t < count; ++t) {
    OsHandle mapping;
    void* view;
    if (mapCreate(t + 1 < count ? tileSize : lastSize, &mapping, &view, nullptr)) {
      table->tiles[t].mapping = mapping;
      table->tiles[t].view = view;
    } else {
      while (t-- > 0) mapRelease(table->tiles[t].mapping, table->tiles[t].view, 0);
      gmemFree(table);
      desc->pStorage = nullptr;
      return -1;
    }
  }
  return 1;
}

extern "C" int32_t tilesAlloc(BitmapDesc* desc) {
  uint32_t stride = static_cast<uint32_t>(desc->bytesPerLine);
  int32_t avail = memAvailable(static_cast<uint32_t>(desc->height) * stride);
  uint32_t tileBytes = TILE_BYTES_MAX;
  int32_t result = tilesTry(desc, tileBytes);
  if (avail) {
    const pntg::CheckedSize eightRows = pntg::CheckedSize(stride).times(8);
    while (result != 1 && eightRows.ok() && tileBytes > eightRows.value()) {
      tileBytes /= 2;
      result = tilesTry(desc, tileBytes);
    }
  }
  return result;
}
