// The page's host: the entry points web/pntg.js calls in the WebAssembly
// module. The filter module is linked in as it is and used as the tool uses
// it, through fltInfo and fltLoad; a file's bytes reach it as a file of the
// OS layer's browser variant, which keeps its files in memory.
//
// Every call leaves its result in one place that the next call replaces:
// text (the JSON of a description, or why a file was refused) and bytes
// (the rows of a decoded page).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "imaging/dither_method.h"
#include "json_text.h"
#include "macpaint/macpaint_details.h"
#include "macpaint/macpaint_encode.h"
#include "macpaint/page_encode.h"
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
#include "pntg/storage.h"

extern "C" int32_t PNTG_STDCALL fltInfo(InfoParams* params);
extern "C" int32_t PNTG_STDCALL fltLoad(LoadParams* params);
extern "C" int32_t PNTG_STDCALL fltSave(SaveParams* params);

namespace {

using pntg::tool::FileDetails;
using pntg::web::JsonObject;

// The name a call's input file has among the memory files.
constexpr const char* kInputName = "input";
// What the tool says of an empty file before the module sees it.
constexpr const char* kEmptyFile = "empty file";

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

// The I/O functions of every info and decode call: the OS layer's, on its
// memory files. Each call hands them over, since a thread's context keeps
// the functions of the call before (an encode's, which take its output).
HostSettings memoryFileSettings() { return hostSettingsWithIo(sysOpen, sysRead, sysWrite, sysSeek, sysClose, nullptr); }

// Loads the input through the module; the loader's status. Rows arrive as
// palette indices: with a palette of black, white they are inverted, so
// that 1 is black.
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

// The module's probe of the input: SUCCESS with *info filled, or why not.
int32_t probeInput(FileInfo* info) {
  int32_t file = sysOpen(kInputName, IO_RDONLY | IO_BINARY, IO_MODE_READ, nullptr);
  if (file < 0) return ERR_FILE_OPEN;
  HostSettings settings = memoryFileSettings();
  InfoParams params = infoParamsFor(file, info, &settings);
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

// A message as the tool reports it: with the name of the status behind it,
// where the status has one.
std::string withStatusName(const std::string& message, int32_t status) {
  const char* name = statusName(status);
  return name ? message + " (" + name + ")" : message;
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
  if (probe != SUCCESS) return notMacPaint(withStatusName(pntg::tool::loadRefusal(probe, 0, nullptr), probe));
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
    json.add("problem", pntg::tool::loadRefusal(status, sink.rowsStored, &salvage));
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
  if (salvage && recovered.macPaint && recovered.rows.bytesRecovered > 0) {
    result.bytes.assign(recovered.image.pixels.begin(), recovered.image.pixels.end());
    result.text = pntg::tool::salvageWarning(recovered);
    return 2;
  }
  result.text =
      withStatusName(pntg::tool::loadRefusal(status, sink.rowsStored, damagedData ? &recovered : nullptr), status);
  return 0;
}

// The module's entry points, linked in, as the tool's Module finds them.
const pntg::tool::Module kModule = {fltInfo, fltLoad, fltSave};

// The choices of an encode, taken as the encode command takes them: each
// name=value goes to the command's own option of that name, so that values
// are read and refused in the same words. fit is the layout (fit, stretch
// or center), which the command gives as three switches.
struct EncodeChoices {
  pntg::tool::PageChoices page;
  pntg::tool::Container container = pntg::tool::Container::MacBinary;
  std::string name = "untitled.mac";  // the file's name in its header
  uint32_t macTime = 0;               // seconds since 1904
};

std::string applyLayout(const std::string& value, pntg::tool::PageLayout* layout) {
  static const std::pair<const char*, pntg::tool::PageLayout> kLayouts[] = {
      {"fit", pntg::tool::PageLayout::Fit},
      {"stretch", pntg::tool::PageLayout::Stretch},
      {"center", pntg::tool::PageLayout::Center}};
  for (const auto& [name, chosen] : kLayouts) {
    if (value == name) {
      *layout = chosen;
      return "";
    }
  }
  return "unknown layout '" + value + "' (fit|stretch|center)";
}

// Reads "name=value" lines into *choices; why one is refused, or "".
std::string readChoices(const std::string& lines, EncodeChoices* choices) {
  std::vector<pntg::tool::Option> options = {
      pntg::tool::ditherOption(&choices->page.ditherMethod, ""),
      pntg::tool::resizeOption("resize", &choices->page.resize, ""),
      pntg::tool::containerOption(&choices->container),
  };
  pntg::tool::addToneOptions(&options, &choices->page.tone);
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(at, end - at);
    at = end + 1;
    const size_t equals = line.find('=');
    const std::string name = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
    std::string refused;
    if (name == "fit") {
      refused = applyLayout(value, &choices->page.layout);
    } else if (name == "name") {
      choices->name = value;
    } else if (name == "time") {
      double seconds = 0;
      refused = pntg::tool::parseNumberOption("time", value, 0, UINT32_MAX, &seconds);
      choices->macTime = static_cast<uint32_t>(seconds);
    } else {
      auto option = std::find_if(options.begin(), options.end(),
                                 [&](const pntg::tool::Option& o) { return o.name && name == o.name; });
      refused = option == options.end() ? "unknown option '" + name + "'" : option->apply(value);
    }
    if (!refused.empty()) return refused;
  }
  return "";
}

// The pixels as the tool reads an RGBA image: 8-bit colour, composed on
// white.
pntg::tool::Image imageOfRgba(const uint8_t* rgba, int32_t width, int32_t height) {
  pntg::tool::Image image = pntg::tool::blankImage(width, height, pntg::tool::PixelLayout::Rgb24);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = rgba + size_t(y) * size_t(width) * 4;
    uint8_t* out = image.pixels.data() + size_t(y) * image.stride;
    for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(pntg::tool::onWhite(in[c], in[3], 255));
    }
  }
  return image;
}

// Encodes the pixels into the result bytes: 1, or 0 with why not as the
// result text.
int32_t encode(const uint8_t* rgba, int32_t width, int32_t height, const EncodeChoices& choices) {
  std::string error;
  if (width <= 0 || height <= 0) {
    result.text = "the image has no pixels";
    return 0;
  }
  if (pntg::tool::refuseImageSize(uint64_t(width), uint64_t(height), 24, &error)) {
    result.text = error;
    return 0;
  }
  pntg::tool::PageBitmap page;
  int32_t r = pntg::tool::pageBitmap(imageOfRgba(rgba, width, height), choices.page, &page, &error);
  if (r == SUCCESS) {
    r = pntg::tool::encodeMacPaint(kModule, &page.bitmap, page.asIs, page.style, choices.name, choices.container,
                                   choices.name, choices.macTime, &result.bytes, &error);
    bmpFree(&page.bitmap);
  }
  if (r != SUCCESS) {
    result.text = withStatusName(error, r);
    return 0;
  }
  return 1;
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

// Encodes width x height RGBA pixels, rows top first, as a MacPaint file in
// the result bytes, with the choices of `choices` ("name=value" lines):
// 1, or 0 with why not as the result text.
EMSCRIPTEN_KEEPALIVE int32_t pntgEncode(const uint8_t* rgba, int32_t width, int32_t height, const char* choices) {
  result = {};
  EncodeChoices chosen;
  result.text = readChoices(choices ? choices : "", &chosen);
  if (!result.text.empty()) return 0;
  return encode(rgba, width, height, chosen);
}

}  // extern "C"
