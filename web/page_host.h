// The page's host: what the entry points web/pntg.js calls in the
// WebAssembly module share (info_api.cpp, decode_api.cpp, encode_api.cpp).
// The filter module is linked in as it is and used as the tool uses it,
// through its entry points; a file's bytes reach it as a file of the OS
// layer's browser variant, which keeps its files in memory.
//
// Every call leaves its result in one place that the next call replaces:
// text (a description as JSON, or why a file was refused) and bytes (the
// rows of a decoded page, the bytes of an encoded file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pntg/filter_api.h"
#include "pntg/macpaint.h"

extern "C" int32_t PNTG_STDCALL fltInfo(InfoParams* params);
extern "C" int32_t PNTG_STDCALL fltLoad(LoadParams* params);
extern "C" int32_t PNTG_STDCALL fltSave(SaveParams* params);

namespace pntg::web {

// What the tool says of an empty file before the module sees it.
inline constexpr const char* kEmptyFile = "empty file (ERR_FILE_READ)";

struct Result {
  std::string text;
  std::vector<uint8_t> bytes;
};
// The result of the last call.
extern Result result;

// The input as a memory file for the length of one call.
class InputFile {
 public:
  InputFile(const uint8_t* bytes, uint32_t size);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  bool ok() const { return ok_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool ok_ = false;
};

// The rows the loader delivers, 1 = black once the palette is applied.
struct RowSink {
  std::vector<uint8_t> rows = std::vector<uint8_t>(MACPAINT_IMAGE_BYTES);
  int32_t rowsStored = 0;
};

// Loads the input through the module into *sink; the loader's status.
int32_t loadInput(RowSink* sink);
// The module's probe of the input: SUCCESS with *info filled, or why not.
int32_t probeInput(FileInfo* info);

}  // namespace pntg::web
