// pntgInfo: what a file is, as `pntg info --json` tells it, in JSON.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "cli/report.h"
#include "json_text.h"
#include "macpaint/macpaint_details.h"
#include "macpaint/salvage.h"
#include "page_host.h"
#include "pntg/macpaint.h"
#include "pntg/status.h"

namespace pntg::web {
namespace {

using pntg::tool::FileDetails;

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
  if (probe != SUCCESS) {
    // As the tool tells it: bytes too few to tell that do not begin as a
    // MacPaint file does are no MacPaint file, not a truncated one.
    const pntg::tool::Salvage salvage = pntg::tool::salvageBytes(input.bytes());
    probe = pntg::tool::refusalStatus(probe, &salvage);
    return notMacPaint(pntg::tool::withStatusName(pntg::tool::loadRefusal(probe, 0, nullptr), probe));
  }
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

}  // namespace
}  // namespace pntg::web

using namespace pntg::web;

// Describes a file as JSON in the result text. 1, or 0 when memory is short.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t pntgInfo(const uint8_t* bytes, uint32_t size) {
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
