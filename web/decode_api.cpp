// pntgDecode: the page of a MacPaint file, or why the module refuses it, as
// `pntg decode` tells it.
#include <emscripten/emscripten.h>

#include <string>

#include "cli/report.h"
#include "macpaint/salvage.h"
#include "page_host.h"
#include "pntg/macpaint.h"
#include "pntg/status.h"

namespace pntg::web {
namespace {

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
}  // namespace pntg::web

using namespace pntg::web;

// Decodes a file to 720 rows of 72 bytes in the result bytes (see decode).
extern "C" EMSCRIPTEN_KEEPALIVE int32_t pntgDecode(const uint8_t* bytes, uint32_t size, int32_t salvage) {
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
