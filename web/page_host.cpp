// The page's host: the input as a memory file, the loader's and the
// probe's calls on it, and the result of the last call.
#include "page_host.h"

#include <emscripten/emscripten.h>

#include <algorithm>

#include "pntg/bitmap_desc.h"
#include "pntg/context.h"
#include "pntg/os_file.h"
#include "pntg/os_memory_files.h"
#include "pntg/os_palette.h"
#include "pntg/palette.h"
#include "pntg/status.h"

namespace pntg::web {

Result result;

namespace {

// The name a call's input file has among the memory files.
constexpr const char* kInputName = "input";

int32_t PNTG_CDECL storeRow(void* userData, BitmapDesc* bitmap, const uint8_t* row, uint32_t, int32_t index,
                            int32_t count, void*) {
  auto* sink = static_cast<RowSink*>(userData);
  if (bitmap->width != MACPAINT_WIDTH || index < 0 || index >= MACPAINT_HEIGHT || count != 1) return ERR_INV_PARAM;
  std::copy_n(row, MACPAINT_ROW_BYTES, sink->rows.begin() + index * MACPAINT_ROW_BYTES);
  ++sink->rowsStored;
  return SUCCESS;
}

// The I/O functions of every info and decode call: the OS layer's, on its
// memory files. Each call hands them over, since a thread's context keeps
// the functions of the call before (an encode's, which take its output).
HostSettings memoryFileSettings() { return hostSettingsWithIo(sysOpen, sysRead, sysWrite, sysSeek, sysClose, nullptr); }

}  // namespace

InputFile::InputFile(const uint8_t* bytes, uint32_t size) : bytes_(bytes, bytes + size) {
  ok_ = osMemoryFilePut(kInputName, bytes, size) != 0;
}

InputFile::~InputFile() { osDeleteFile(kInputName); }

// Rows arrive as palette indices: with a palette of black, white they are
// inverted, so that 1 is black.
int32_t loadInput(RowSink* sink) {
  BitmapDesc bitmap;
  bmpInit(&bitmap, 0, 0, 0);
  bitmap.bitsPerPixel = 1;
  HostSettings settings = memoryFileSettings();
  LoadParams params = loadParamsFor(kInputName, &bitmap, storeRow, sink, &settings);
  int32_t status = fltLoad(&params);
  if (bitmap.hPalette) {
    ColorEntry entries[2];
    auto gray = [](const ColorEntry& e) { return e.red + e.green + e.blue; };
    if (status == SUCCESS && palGetEntries(bitmap.hPalette, 0, 2, entries) == 2 &&
        gray(entries[0]) < gray(entries[1])) {
      for (uint8_t& b : sink->rows) b = static_cast<uint8_t>(~b);
    }
    osDeleteObject(bitmap.hPalette);
  }
  return status;
}

int32_t probeInput(FileInfo* info) {
  int32_t file = sysOpen(kInputName, IO_RDONLY | IO_BINARY, IO_MODE_READ, nullptr);
  if (file < 0) return ERR_FILE_OPEN;
  HostSettings settings = memoryFileSettings();
  InfoParams params = infoParamsFor(file, info, &settings);
  int32_t status = fltInfo(&params);
  sysClose(file, nullptr);
  return status;
}

}  // namespace pntg::web

using pntg::web::result;

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* pntgResultText() { return result.text.c_str(); }
EMSCRIPTEN_KEEPALIVE uint32_t pntgResultTextLength() { return static_cast<uint32_t>(result.text.size()); }
EMSCRIPTEN_KEEPALIVE const uint8_t* pntgResultBytes() { return result.bytes.data(); }
EMSCRIPTEN_KEEPALIVE uint32_t pntgResultByteCount() { return static_cast<uint32_t>(result.bytes.size()); }

}  // extern "C"
