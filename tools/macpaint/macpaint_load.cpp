// The tool as the loader's host: it prepares its own descriptor, stores each
// row its row callback receives, and reads the palette the module attached
// (and deletes it, as the palette's owner).
#include "macpaint/macpaint_load.h"

#include <algorithm>

#include "macpaint/salvage.h"
#include "pntg/bitmap_desc.h"
#include "pntg/filter_api.h"
#include "pntg/os_palette.h"
#include "pntg/palette.h"
#include "pntg/status.h"

namespace pntg::tool {
namespace {

// What the row callback stores into.
struct RowSink {
  Image image;
  int32_t rowsStored = 0;
};

int32_t PNTG_CDECL storeRow(void* userData, BitmapDesc* bitmap, const uint8_t* row, uint32_t, int32_t index,
                            int32_t count, void*) {
  auto* sink = static_cast<RowSink*>(userData);
  if (sink->image.pixels.empty()) sink->image = makeBilevelImage(bitmap->width, bitmap->height);
  if (index < 0 || index >= sink->image.height || count != 1) return ERR_INV_PARAM;
  std::copy_n(row, sink->image.stride, sink->image.pixels.begin() + index * sink->image.stride);
  ++sink->rowsStored;
  return SUCCESS;
}

// Pixels arrive as palette indices; the image wants 1 = black. The
// loader's palette is white, black; should it be black, white, the rows are
// inverted.
void applyPalette(Image& image, OsHandle palette) {
  ColorEntry entries[2];
  if (palGetEntries(palette, 0, 2, entries) != 2) return;
  auto gray = [](const ColorEntry& e) { return e.red + e.green + e.blue; };
  if (gray(entries[0]) < gray(entries[1])) {
    for (uint8_t& b : image.pixels) b = static_cast<uint8_t>(~b);
  }
}

// The file a load reads: its path, or its bytes in memory.
struct LoadSource {
  const std::string* path = nullptr;
  std::span<const uint8_t> bytes;
};

// The source's bytes, as many as a decoder can need (readMacPaintBytes).
bool sourceBytes(const LoadSource& source, std::vector<uint8_t>* bytes, std::string* error) {
  if (source.path) return readMacPaintBytes(*source.path, bytes, error);
  const std::span<const uint8_t> kept =
      source.bytes.first(std::min<size_t>(source.bytes.size(), MACPAINT_MAX_FILE_BYTES));
  bytes->assign(kept.begin(), kept.end());
  return true;
}

// The module refused the file: with `salvage`, what the file's data holds
// goes into *image; otherwise the refusal is reported, with what --salvage
// would recover.
Outcome refused(int32_t status, int32_t rowsDelivered, const LoadSource& source, bool salvage, Image* image) {
  std::vector<uint8_t> bytes;
  std::string error;
  bool damagedData = status == 0 || status == ERR_FILE_READ;
  Salvage recovered;
  const bool read = damagedData && sourceBytes(source, &bytes, &error);
  if (read) recovered = salvageBytes(bytes);
  status = refusalStatus(status, read ? &recovered : nullptr);
  if (salvage && recovered.macPaint && recovered.rows.bytesRecovered > 0) {
    *image = std::move(recovered.image);
    return Outcome::recovered(salvageWarning(recovered));
  }
  // The loader's 0 (a row past 72 bytes) has no name: it is given as
  // "(status 0)", the message saying what it means.
  return Outcome::failed(
      loadRefusal(status, rowsDelivered, damagedData ? &recovered : nullptr, salvage ? "" : "--salvage"), status);
}

Outcome decode(const Module& module, const LoadSource& source, Image* image, bool salvage) {
  BitmapDesc bitmap;
  RowSink sink;
  int32_t status = source.path ? loadThroughModule(module, *source.path, storeRow, &sink, &bitmap)
                               : loadBytesThroughModule(module, source.bytes, storeRow, &sink, &bitmap);
  OsHandle palette = bitmap.hPalette;
  if (status == SUCCESS && sink.rowsStored == bitmap.height) applyPalette(sink.image, palette);
  if (palette) osDeleteObject(palette);
  if (status != SUCCESS) return refused(status, sink.rowsStored, source, salvage, image);
  if (sink.rowsStored != bitmap.height) {
    return Outcome::failed("the module delivered " + std::to_string(sink.rowsStored) + " of " +
                           std::to_string(bitmap.height) + " rows");
  }
  *image = std::move(sink.image);
  return Outcome();
}

}  // namespace

Outcome decodeMacPaint(const Module& module, const std::string& path, Image* image, bool salvage) {
  return decode(module, {&path, {}}, image, salvage);
}

Outcome decodeMacPaintBytes(const Module& module, std::span<const uint8_t> bytes, Image* image, bool salvage) {
  return decode(module, {nullptr, bytes}, image, salvage);
}

}  // namespace pntg::tool
