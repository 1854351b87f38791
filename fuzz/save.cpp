// Fuzz target of fltSave: the input chooses a host bitmap (depth, size, row
// order, storage, pixels), whether it is saved as it is, the polarity of the
// host's rows, one heap allocation to refuse and one row whose fetch fails.
// Every status must be one the saver can give; the finish callback must run
// exactly once after prepare; a failed save must leave the file empty; a
// successful one must unpack to exactly the rows the host handed over.
//
// Input: byte 0 depth (an index into kDepths), bytes 1-2 and 3-4 width and
// height less one (little-endian, modulo 1200), byte 5 bits (1 as is, 2
// bottom first, 4 run-length storage, 8 complemented rows), byte 6 the heap
// allocation to refuse (0 none), bytes 7-8 the row whose fetch fails (a row
// beyond 719 for none), then pixel bytes, repeated to fill the rows.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pntg/filter_api.h"
#include "pntg/heap.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"
#include "support/memory_io.h"

extern "C" int32_t PNTG_STDCALL fltSave(SaveParams* params);

namespace {

constexpr int32_t kDepths[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64};
constexpr int32_t kRowBytes = 72, kRows = 720;
constexpr int32_t kFetchFailure = ERR_FILE_READ;
constexpr size_t kHeaderBytes = 9;

// The host: rows are the first 72 bytes of each row of the module's bitmap.
struct Host {
  Host(int32_t failAt, bool inverted) : failRow(failAt), invert(inverted) {}
  int32_t failRow;
  bool invert;
  int prepares = 0, finishes = 0;
  std::vector<uint8_t> wide;
  std::vector<uint8_t> handed;  // every row given, in fetch order
  uint8_t row[kRowBytes] = {};
  uint8_t conversion[16] = {};
};

int32_t PNTG_CDECL prepare(BitmapDesc*, void** state, int32_t, void** saveSlot, uint8_t** rowBuffer, int32_t, int32_t,
                           int32_t, void** conversion) {
  Host* host = static_cast<Host*>(*saveSlot);
  ++host->prepares;
  host->conversion[SAVE_CONVERSION_POLARITY] = host->invert ? 0 : 1;
  *state = host;
  *rowBuffer = host->row;
  *conversion = host->conversion;
  return SUCCESS;
}
int32_t PNTG_CDECL fetch(BitmapDesc* bitmap, void* state, uint8_t* rowBuffer, int32_t row, int32_t, void*, int32_t,
                         int32_t, void*) {
  Host* host = static_cast<Host*>(state);
  if (row < 0 || row >= bitmap->height || bitmap->width != 576 || bitmap->height != kRows) std::abort();
  if (row == host->failRow) return kFetchFailure;
  host->wide.resize(size_t(bitmap->bytesPerLine));
  if (bmpGetRow(bitmap, host->wide.data(), row, bitmap->bytesPerLine) != bitmap->bytesPerLine) std::abort();
  std::memcpy(rowBuffer, host->wide.data(), kRowBytes);
  host->handed.insert(host->handed.end(), rowBuffer, rowBuffer + kRowBytes);
  return SUCCESS;
}
int32_t PNTG_CDECL finish(BitmapDesc*, void** state, void**, uint8_t**, void**) {
  ++static_cast<Host*>(*state)->finishes;
  return SUCCESS;
}

// The rows of a file the saver wrote, unpacked; packets never cross rows.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& file, bool invert) {
  std::vector<uint8_t> rows;
  size_t at = 640;
  for (int r = 0; r < kRows; ++r) {
    size_t filled = 0;
    while (filled < kRowBytes) {
      if (at >= file.size()) std::abort();
      uint8_t c = file[at++];
      size_t n = c >= 128 ? 257u - c : c + 1u;
      if (c == 128 || filled + n > kRowBytes || at + (c >= 128 ? 1 : n) > file.size()) std::abort();
      for (size_t k = 0; k < n; ++k) rows.push_back(uint8_t(file[at + (c >= 128 ? 0 : k)] ^ (invert ? 0xFF : 0)));
      at += c >= 128 ? 1 : n;
      filled += n;
    }
  }
  if (at != file.size()) std::abort();
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  const int32_t depth = kDepths[data[0] % (sizeof kDepths / sizeof kDepths[0])];
  const int32_t width = 1 + (data[1] | data[2] << 8) % 1200;
  const int32_t height = 1 + (data[3] | data[4] << 8) % 1200;
  const uint8_t bits = data[5];
  const bool asIs = bits & 1;
  const uint8_t* pixels = data + kHeaderBytes;
  const size_t pixelBytes = size - kHeaderBytes;

  BitmapDesc bitmap;
  if (bmpInit(&bitmap, width, height, depth) != SUCCESS) std::abort();
  bitmap.orientation = (bits & 2) ? 2 : 0;
  if (bmpAlloc(&bitmap, (bits & 4) ? (ALLOC_COMPRESSED | ALLOC_AUTO) : ALLOC_AUTO) != SUCCESS) return 0;
  std::vector<uint8_t> row(size_t(bitmap.bytesPerLine), 0);
  for (int32_t y = 0; y < height && pixelBytes; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = pixels[(size_t(y) * row.size() + i) % pixelBytes];
    bmpPutRow(&bitmap, row.data(), y, bitmap.bytesPerLine);
  }

  pntg::test::MemoryFiles files;
  HostSettings settings = files.settings();
  Host host(data[7] | data[8] << 8, (bits & 8) != 0);
  SaveParams params = saveParamsFor("fuzz.mac", &bitmap, asIs, &host, prepare, fetch, finish, &settings);

  if (data[6]) heapFailNth(data[6], 1);
  int32_t status = fltSave(&params);
  heapFailNth(0, 0);

  bool known = status == SUCCESS || status == ERR_NOMEM || status == kFetchFailure ||
               (status == ERR_BAD_SIZE && asIs && (width != 576 || height != kRows));
  if (!known || host.finishes != host.prepares || host.prepares > 1) std::abort();
  const std::vector<uint8_t>* file = files.get("fuzz.mac");
  if (status != SUCCESS && file && !file->empty()) std::abort();
  if (status == SUCCESS) {
    // Rows were fetched in file order: top first, whatever the row order.
    if (!file || unpack(*file, host.invert) != host.handed) std::abort();
  }
  bmpFree(&bitmap);
  return 0;
}
