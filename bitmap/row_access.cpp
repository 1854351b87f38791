// Row access over every storage kind: packed rows and run lists.
//
// Packed transfers go, by the first flag that applies, to the run-length
// store (BMP_COMPRESSED), to the tiles (BMP_TILED), or to linear storage,
// where row r starts at byte r * bytesPerLine of memory (BMP_MEMORY) or of
// the temporary file (BMP_DISK). Linear accesses remember the offset of the
// last row addressed, so walking the rows costs an addition per row.
#include "pntg/row_access.h"

#include <cstring>

#include "pntg/context.h"
#include "pntg/heap.h"
#include "pntg/run_store.h"
#include "pntg/storage.h"

namespace {

// What every packed-row operation returns for a descriptor without rows.
constexpr int32_t kNoRows = -1;

enum class Direction { Read, Write };

// Storage that holds rows: allocated, and not allocated without storage.
bool hasRows(const BitmapDesc* desc) { return (desc->flags & BMP_ALLOCATED) && !(desc->flags & BMP_NO_STORAGE); }

RunStore* runStore(const BitmapDesc* desc) { return static_cast<RunStore*>(desc->pStorage); }

// Byte offset of a row in linear storage, through the row cache. Offsets
// are kept as unsigned 32-bit values.
uint32_t rowOffset(BitmapDesc* desc, int32_t row) {
  uint32_t offset = static_cast<uint32_t>(desc->cachedRowOffset);
  uint32_t stride = static_cast<uint32_t>(desc->bytesPerLine);
  if (row == desc->cachedRow) return offset;
  if (row == desc->cachedRow + 1) {
    offset += stride;
  } else if (row == desc->cachedRow - 1) {
    offset -= stride;
  } else {
    offset = static_cast<uint32_t>(row) * stride;
  }
  desc->cachedRow = row;
  desc->cachedRowOffset = static_cast<int32_t>(offset);
  return offset;
}

// Copies between the buffer and linear storage: memory, or the temporary
// file through the default file functions (a short count is returned as it
// is, a failed call as the file error).
template <Direction D>
int32_t linearCopy(BitmapDesc* desc, uint8_t* buffer, uint32_t offset, int32_t bytes) {
  if (desc->flags & BMP_MEMORY) {
    if (!desc->pStorage) return kNoRows;  // global memory that is not locked
    uint8_t* pixels = static_cast<uint8_t*>(desc->pStorage) + offset;
    if constexpr (D == Direction::Read) {
      std::memcpy(buffer, pixels, static_cast<uint32_t>(bytes));
    } else {
      std::memcpy(pixels, buffer, static_cast<uint32_t>(bytes));
    }
    return bytes;
  }
  if (desc->flags & BMP_DISK) {
    int32_t file = static_cast<int32_t>(desc->hStorage);
    if (sysSeek(file, static_cast<int32_t>(offset), 0, nullptr) != static_cast<int32_t>(offset)) return ERR_FILE_SEEK;
    if constexpr (D == Direction::Read) {
      int32_t done = sysRead(file, buffer, static_cast<uint32_t>(bytes), nullptr);
      return done == -1 ? ERR_FILE_READ : done;
    } else {
      int32_t done = sysWrite(file, buffer, static_cast<uint32_t>(bytes), nullptr);
      return done == -1 ? ERR_FILE_WRITE : done;
    }
  }
  return kNoRows;
}

// Copies between the buffer and the tiles. A row never straddles two tiles;
// a transfer of several rows is split only where one tile ends.
template <Direction D>
int32_t tileCopy(BitmapDesc* desc, uint8_t* buffer, int32_t row, int32_t column, int32_t bytes) {
  const auto* table = static_cast<const TileTable*>(desc->pStorage);
  const TileEntry* tiles = table->tiles;
  uint32_t rowsPerTile = static_cast<uint32_t>(table->rowsPerTile);
  uint32_t stride = static_cast<uint32_t>(desc->bytesPerLine);
  uint32_t c = bytesForPixels(desc->bitsPerPixel, static_cast<uint32_t>(column));
  uint32_t t = static_cast<uint32_t>(row) / rowsPerTile;
  uint32_t k = static_cast<uint32_t>(row) - t * rowsPerTile;

  auto copy = [](uint8_t* rows, uint8_t* tileBytes, uint32_t n) {
    if constexpr (D == Direction::Read) {
      std::memcpy(rows, tileBytes, n);
    } else {
      std::memcpy(tileBytes, rows, n);
    }
  };
  uint8_t* tile = static_cast<uint8_t*>(tiles[t].view) + k * stride + c;
  uint32_t left = static_cast<uint32_t>(bytes);
  uint32_t room = (rowsPerTile - k) * stride - c;  // to the end of tile t
  while (left > room) {
    copy(buffer, tile, room);
    buffer += room;
    left -= room;
    tile = static_cast<uint8_t*>(tiles[++t].view);
    room = rowsPerTile * stride;
  }
  copy(buffer, tile, left);
  return bytes;
}

int32_t readPacked(BitmapDesc* desc, void* buffer, int32_t row, int32_t column, int32_t bytes) {
  if (!hasRows(desc)) return kNoRows;
  if (desc->flags & BMP_COMPRESSED) return runRead(desc, buffer, &runStore(desc)->rows[row], column, bytes);
  if (desc->flags & BMP_TILED)
    return tileCopy<Direction::Read>(desc, static_cast<uint8_t*>(buffer), row, column, bytes);
  uint32_t offset = rowOffset(desc, row) + bytesForPixels(desc->bitsPerPixel, static_cast<uint32_t>(column));
  return linearCopy<Direction::Read>(desc, static_cast<uint8_t*>(buffer), offset, bytes);
}

int32_t writePacked(BitmapDesc* desc, const void* buffer, int32_t row, int32_t column, int32_t bytes) {
  if (!hasRows(desc)) return kNoRows;
  if (desc->flags & BMP_COMPRESSED) {
    RunStore* store = runStore(desc);
    int32_t result = runWrite(desc, buffer, &store->rows[row], column, bytes);
    desc->dataSize = store->pool->poolSize;
    return result;
  }
  // The copies only read the buffer when writing.
  auto* source = static_cast<uint8_t*>(const_cast<void*>(buffer));
  if (desc->flags & BMP_TILED) return tileCopy<Direction::Write>(desc, source, row, column, bytes);
  uint32_t offset = rowOffset(desc, row) + bytesForPixels(desc->bitsPerPixel, static_cast<uint32_t>(column));
  return linearCopy<Direction::Write>(desc, source, offset, bytes);
}

// The rows of a run-list transfer: count cut at the last row; 0 for none.
int32_t rowsLeft(const BitmapDesc* desc, int32_t firstRow, int32_t count) {
  int32_t left = desc->height - firstRow;
  if (count > left) count = left;
  return count > 0 ? count : 0;
}

// The caller's row buffer, or a heap block of bytesPerLine bytes held for
// the operation. Zero-filled, so that the padding of rows decoded into it is 0.
class RowBuffer {
 public:
  RowBuffer(void* given, const BitmapDesc* desc)
      : owned_(given ? pntg::HeapBuffer() : pntg::HeapBuffer(static_cast<uint32_t>(desc->bytesPerLine), true)),
        buffer_(given ? static_cast<uint8_t*>(given) : owned_.get<uint8_t>()) {}
  uint8_t* get() const { return buffer_; }

 private:
  pntg::HeapBuffer owned_;
  uint8_t* buffer_;
};

}  // namespace

extern "C" int32_t bmpGetRow(BitmapDesc* desc, void* buffer, int32_t row, int32_t bytes) {
  return readPacked(desc, buffer, row, 0, bytes);
}

extern "C" int32_t bmpGetRowPart(BitmapDesc* desc, void* buffer, int32_t row, int32_t column, int32_t bytes) {
  return readPacked(desc, buffer, row, column, bytes);
}

extern "C" int32_t bmpPutRow(BitmapDesc* desc, const void* buffer, int32_t row, int32_t bytes) {
  return writePacked(desc, buffer, row, 0, bytes);
}

extern "C" int32_t bmpPutRowPart(BitmapDesc* desc, const void* buffer, int32_t row, int32_t column, int32_t bytes) {
  return writePacked(desc, buffer, row, column, bytes);
}

extern "C" int32_t bmpPutRunRows(BitmapDesc* desc, void* rowBuffer, const void* runLists, int32_t firstRow,
                                 int32_t count) {
  if (!hasRows(desc)) return kNoRows;
  count = rowsLeft(desc, firstRow, count);
  if (count == 0) return SUCCESS;
  // Lists from outside are checked whole before any row changes.
  int32_t status = runListsCheck(desc, runLists, count);
  if (status != SUCCESS) return status;
  if (desc->flags & BMP_COMPRESSED) {
    RunStore* store = runStore(desc);
    status = runImport(desc, runLists, &store->rows[firstRow], count);
    desc->dataSize = store->pool->poolSize;
    return status;
  }
  RowBuffer buffer(rowBuffer, desc);
  if (!buffer.get()) return ERR_NOMEM;
  const auto* list = static_cast<const RunList*>(runLists);
  for (int32_t k = 0; k < count; ++k) {
    runDecode(runListRuns(list), buffer.get(), 0, static_cast<uint32_t>(desc->width));
    int32_t written = bmpPutRowPart(desc, buffer.get(), firstRow + k, 0, desc->bytesPerLine);
    if (written != desc->bytesPerLine) return written <= 0 ? written : ERR_FILE_WRITE;
    list = runListNext(list);
  }
  return SUCCESS;
}

extern "C" int32_t bmpGetRunRows(BitmapDesc* desc, void* rowBuffer, void* runLists, int32_t firstRow, int32_t count) {
  if (!hasRows(desc)) return kNoRows;
  count = rowsLeft(desc, firstRow, count);
  if (count == 0) return SUCCESS;
  if (desc->flags & BMP_COMPRESSED) {
    return runExport(desc, runLists, &runStore(desc)->rows[firstRow], count);
  }
  RowBuffer buffer(rowBuffer, desc);
  if (!buffer.get()) return ERR_NOMEM;
  auto* list = static_cast<RunList*>(runLists);
  for (int32_t k = 0; k < count; ++k) {
    int32_t status = rowToRuns(desc, buffer.get(), list, firstRow + k, 0, desc->width);
    if (status < 0) return status;
    list = runListNext(list);
  }
  return SUCCESS;
}
