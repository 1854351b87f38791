// Fuzz target of fltLoad: any bytes as a file read through the host's
// functions. The row callback checks the order of the rows, their flags and
// that 72 bytes of each row are readable; the load must end in one of its
// statuses. Each input is loaded a second time with one of the loader's two
// buffers refused, which must give ERR_NOMEM. Last, the row decoder runs over
// an exact-size copy of the input, so that AddressSanitizer sees any read
// past the bytes given.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pntg/filter_api.h"
#include "pntg/heap.h"
#include "pntg/os_palette.h"
#include "pntg/packbits.h"
#include "support/memory_io.h"

extern "C" int32_t PNTG_STDCALL fltLoad(LoadParams* params);

namespace {

struct Rows {
  int32_t next = 0;
  uint32_t checksum = 0;
};

int32_t PNTG_CDECL checkRow(void* userData, BitmapDesc* bitmap, const uint8_t* row, uint32_t flags, int32_t index,
                            int32_t count, void*) {
  auto* rows = static_cast<Rows*>(userData);
  if (index != rows->next || count != 1 || !bitmap) std::abort();
  uint32_t want = 0x3 | (index == 0 ? 0x4 : 0) | (index == 719 ? 0x8 : 0);
  if (flags != want) std::abort();
  uint8_t copy[72];
  std::memcpy(copy, row, sizeof copy);
  for (uint8_t b : copy) rows->checksum = rows->checksum * 31 + b;
  ++rows->next;
  return SUCCESS;
}

int32_t load(pntg::test::MemoryFiles& files, Rows* rows) {
  HostSettings settings = files.settings();
  BitmapDesc bitmap{};
  bitmap.bitsPerPixel = 1;
  LoadParams params = loadParamsFor("fuzz", &bitmap, checkRow, rows, &settings);
  int32_t status = fltLoad(&params);
  if (bitmap.hPalette) osDeleteObject(bitmap.hPalette);
  return status;
}

// Decodes rows from `offset` of an exact-size heap copy until a row fails.
void decodeExactly(const uint8_t* data, size_t size, size_t offset) {
  if (offset > size) return;
  std::vector<uint8_t> input(data + offset, data + size);
  uint8_t row[72 + PACKBITS_OUTPUT_SLACK];
  size_t at = 0;
  for (int r = 0; r < 720; ++r) {
    PackBitsResult result = packbitsDecodeRow(input.data() + at, static_cast<uint32_t>(input.size() - at), row, 72);
    if (result.status != PACKBITS_COMPLETE) return;
    if (result.consumed == 0 || result.consumed > input.size() - at) std::abort();
    at += result.consumed;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pntg::test::MemoryFiles files;
  files.put("fuzz", data, size);
  Rows rows;
  int32_t status = load(files, &rows);
  bool known = status == SUCCESS || status == 0 || status == ERR_FILE_READ || status == ERR_FILE_FORMAT;
  if (!known || (status == SUCCESS) != (rows.next == 720)) std::abort();
  if ((status == ERR_FILE_FORMAT || size < 640) && rows.next != 0) std::abort();

  Rows none;
  heapFailNth(static_cast<int32_t>(1 + size % 2), 1);
  status = load(files, &none);
  heapFailNth(0, 0);
  if (status != ERR_NOMEM || none.next != 0) std::abort();

  decodeExactly(data, size, 512);
  decodeExactly(data, size, 640);
  return 0;
}
