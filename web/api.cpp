// The page's host: the entry points web/pntg.js calls in the WebAssembly
// module. The filter module is linked in as it is and used as the tool uses
// it, through fltInfo and fltLoad; a file's bytes reach it as a file of the
// OS layer's browser variant, which keeps its files in memory.
//
// Every call leaves its result in one place that the next call replaces:
// text (the JSON of a description, or why a file was refused) and bytes
// (the rows of a decoded page).
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "cli/report.h"
#include "json_text.h"
#include "macpaint/macpaint_details.h"
#include "macpaint/salvage.h"
#include "pntg/bitmap_desc.h"
#include "pntg/context.h"
#include "pntg/filter_api.h"
#include "pntg/macpaint.h"
#include "pntg/os_file.h"
#include "pntg/os_memory_files.h"
#include "pntg/os_palette.h"
#include "pntg/palette.h"
#include "pntg/status.h"

extern "C" int32_t PNTG_STDCALL fltInfo(InfoParams* params);
extern "C" int32_t PNTG_STDCALL fltLoad(LoadParams* params);

namespace {

using pntg::tool::FileDetails;
using pntg::web::JsonObject;

// The name a call's input file has among the memory files.
constexpr const char* kInputName = "input";
// What the tool says of an empty file before the module sees it.
constexpr const char* kEmptyFile = "empty file (ERR_FILE_READ)";

struct Result {
  std::string text;
  std::vector<uint8_t> bytes;
} result;

// The input as a memory file for the length of one call.
class InputFile {
 public:
  InputFile(const uint8_t* bytes, uint32_t size) : bytes_(bytes, bytes + size) {
    ok_ = osMemoryFilePut(kInputName, bytes, size) != 0;
  }
  ~InputFile() { osDeleteFile(kInputName); }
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

int32_t PNTG_CDECL storeRow(void* userData, BitmapDesc* bitmap, const uint8_t* row, uint32_t, int32_t index,
                            int32_t count, void*) {
  auto* sink = static_cast<RowSink*>(userData);
  if (bitmap->width != MACPAINT_WIDTH || index < 0 || index >= MACPAINT_HEIGHT || count != 1) return ERR_INV_PARAM;
  std::copy_n(row, MACPAINT_ROW_BYTES, sink->rows.begin() + index * MACPAINT_ROW_BYTES);
  ++sink->rowsStored;
  return SUCCESS;
}

// Loads the input through the module; the loader's status. Rows arrive as
// palette indices: with a palette of black, white they are inverted, so
// that 1 is black.
int32_t loadInput(RowSink* sink) {
  BitmapDesc bitmap;
  bmpInit(&bitmap, 0, 0, 0);
  bitmap.bitsPerPixel = 1;
  LoadParams params = loadParamsFor(kInputName, &bitmap, storeRow, sink, nullptr);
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

// The module's probe of the input: SUCCESS with *info filled, or why not.
int32_t probeInput(FileInfo* info) {
  int32_t file = sysOpen(kInputName, IO_RDONLY | IO_BINARY, IO_MODE_READ, nullptr);
  if (file < 0) return ERR_FILE_OPEN;
  InfoParams params = infoParamsFor(file, info, nullptr);
  int32_t status = fltInfo(&params);
  sysClose(file, nullptr);
  return status;
}

const char* packingName(pntg::tool::Packing packing) {
  switch (packing) {
    case pntg::tool::Packing::Rows: return "rows";
    case pntg::tool::Packing::Stream: return "stream";
    default: return "truncated";
  }
}

// The 38 fill patterns of the header, 8 bytes each; zeros past the end of a
// short file.
std::vector<uint8_t> patternBytes(const std::vector<uint8_t>& file, const FileDetails& details) {
  std::vector<uint8_t> patterns(MACPAINT_PATTERN_COUNT * MACPAINT_PATTERN_BYTES);
  uint32_t from = (details.macBinary ? MACBINARY_HEADER_BYTES : 0) + MACPAINT_PATTERN_OFFSET;
  for (uint32_t i = 0; i < patterns.size() && from + i < file.size(); ++i) patterns[i] = file[from + i];
  return patterns;
}

// The description of a file that is no MacPaint file, and why.
std::string notMacPaint(const std::string& problem) {
  JsonObject json;
  json.add("macpaint", false);
  json.add("willDecode", false);
  json.add("problem", problem);
  return json.text();
}

std::string describe(const InputFile& input) {
  JsonObject json;
  FileInfo info{};
  int32_t probe = probeInput(&info);
  if (probe != SUCCESS)
    return notMacPaint(pntg::tool::withStatusName(pntg::tool::loadRefusal(probe, 0, nullptr), probe));
  RowSink sink;
  int32_t status = loadInput(&sink);
  const std::vector<uint8_t>& bytes = input.bytes();
  FileDetails details = pntg::tool::readDetails(bytes.data(), static_cast<uint32_t>(bytes.size()));
  json.add("macpaint", true);
  json.add("width", info.width);
  json.add("height", info.height);
  json.add("bitsPerPixel", info.bitsPerPixel);
  json.add("compression", std::string(info.compression));
  json.add("form", details.macBinary ? "macbinary" : "bare");
  if (details.macBinary) {
    const pntg::tool::MacBinaryDetails& m = details.macBinaryHeader;
    json.add("macbinaryVersion", m.version);
    json.add("crc", pntg::tool::crcText(m.crc));
    json.add("name", m.name);
    json.add("type", m.type);
    json.add("creator", m.creator);
    json.addDate("created", m.created ? pntg::tool::macDateText(m.created) : "");
    json.addDate("modified", m.modified ? pntg::tool::macDateText(m.modified) : "");
    json.add("dataForkBytes", m.dataForkBytes);
    json.add("resourceForkBytes", m.resourceForkBytes);
  }
  json.add("version", details.version);
  json.add("patterns", details.patterns);
  json.addBytes("patternBytes", patternBytes(bytes, details));
  json.add("packing", packingName(details.packing));
  json.add("crossings", details.crossings);
  json.add("trailingBytes", details.trailingBytes);
  json.add("rowsDecoded", sink.rowsStored);
  json.add("rowsRecovered", details.rowsRecovered);
  json.add("blackPixels", static_cast<double>(details.blackPixels));
  json.add("willDecode", status == SUCCESS);
  if (status != SUCCESS) {
    pntg::tool::Salvage salvage = pntg::tool::salvageBytes(bytes);
    json.add("problem", pntg::tool::loadRefusal(status, sink.rowsStored, &salvage, pntg::tool::kDecodeSalvageHint));
  }
  return json.text();
}

// Decodes the input into the result bytes: 1, 2 when salvaged (the warning
// as the result text), 0 when refused (the reason as the result text).
int32_t decode(const InputFile& input, bool salvage) {
  RowSink sink;
  int32_t status = loadInput(&sink);
  if (status == SUCCESS && sink.rowsStored == MACPAINT_HEIGHT) {
    result.bytes = std::move(sink.rows);
    return 1;
  }
  if (status == SUCCESS) {
    result.text =
        "the module delivered " + std::to_string(sink.rowsStored) + " of " + std::to_string(MACPAINT_HEIGHT) + " rows";
    return 0;
  }
  bool damagedData = status == 0 || status == ERR_FILE_READ;
  pntg::tool::Salvage recovered;
  if (damagedData) recovered = pntg::tool::salvageBytes(input.bytes());
  status = pntg::tool::refusalStatus(status, damagedData ? &recovered : nullptr);
  if (salvage && recovered.macPaint && recovered.rows.bytesRecovered > 0) {
    result.bytes.assign(recovered.image.pixels.begin(), recovered.image.pixels.end());
    result.text = pntg::tool::salvageWarning(recovered);
    return 2;
  }
  result.text = pntg::tool::withStatusName(
      pntg::tool::loadRefusal(status, sink.rowsStored, damagedData ? &recovered : nullptr, salvage ? "" : "--salvage"),
      status);
  return 0;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* pntgResultText() { return result.text.c_str(); }
EMSCRIPTEN_KEEPALIVE uint32_t pntgResultTextLength() { return static_cast<uint32_t>(result.text.size()); }
EMSCRIPTEN_KEEPALIVE const uint8_t* pntgResultBytes() { return result.bytes.data(); }
EMSCRIPTEN_KEEPALIVE uint32_t pntgResultByteCount() { return static_cast<uint32_t>(result.bytes.size()); }

// Describes a file as JSON in the result text. 1, or 0 when memory is short.
EMSCRIPTEN_KEEPALIVE int32_t pntgInfo(const uint8_t* bytes, uint32_t size) {
  result = {};
  if (size == 0) {
    result.text = notMacPaint(kEmptyFile);
    return 1;
  }
  InputFile input(bytes, size);
  if (!input.ok()) return 0;
  result.text = describe(input);
  return 1;
}

// Decodes a file to 720 rows of 72 bytes in the result bytes (see decode).
EMSCRIPTEN_KEEPALIVE int32_t pntgDecode(const uint8_t* bytes, uint32_t size, int32_t salvage) {
  result = {};
  if (size == 0) {
    result.text = kEmptyFile;
    return 0;
  }
  InputFile input(bytes, size);
  if (!input.ok()) {
    result.text = "out of memory";
    return 0;
  }
  return decode(input, salvage != 0);
}

}  // extern "C"
