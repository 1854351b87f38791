// Helpers for tests of bitmap storage: a descriptor freed at the end of the
// scope, and run lists as vectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pntg/bitmap_desc.h"
#include "support/host_storage.h"

namespace pntg::test {

using Runs = std::vector<uint16_t>;

// A descriptor made by bmpInit and, unless mode is 0, bmpAlloc; freed by
// bmpFree when the scope ends. `status` is bmpAlloc's result.
struct ScopedBitmap {
  ScopedBitmap(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t mode);
  ~ScopedBitmap();
  ScopedBitmap(const ScopedBitmap&) = delete;
  ScopedBitmap& operator=(const ScopedBitmap&) = delete;
  BitmapDesc* operator->() { return &desc; }
  BitmapDesc* get() { return &desc; }

  BitmapDesc desc;
  int32_t status;
};

// A path for a temporary file of this test, in the system's temporary folder.
std::string tempPath(const std::string& name);

// Consecutive RunLists of the given rows, as the row operations take them.
std::vector<uint8_t> packRunLists(const std::vector<Runs>& rows);
// The rows of `rows` consecutive RunLists.
std::vector<Runs> unpackRunLists(const void* lists, int32_t rows);

// A row's runs through bmpGetRunRows, and a row set through bmpPutRunRows.
Runs getRuns(BitmapDesc* desc, int32_t row);
int32_t putRuns(BitmapDesc* desc, int32_t row, const Runs& runs);

// The packed row (bytesPerLine bytes) that a run sequence describes.
std::vector<uint8_t> runsToBytes(const Runs& runs, int32_t bytesPerLine);

}  // namespace pntg::test
