// Recovery of refused MacPaint files through the core library's stream
// decoder, the same PackBits decoder the module unpacks rows with.
#include "macpaint/salvage.h"

#include "macpaint/host_io.h"
#include "pntg/packbits.h"
#include "pntg/status.h"

namespace pntg::tool {

// Reads the bytes of a file, unpacks its image data as one stream without regard to row ends, and
// puts the outcome into words. salvageBytes fills a Salvage from what readMacPaintBytes returned,
// and the status and message functions below only read it. Bytes that do not begin as a MacPaint
// file leave it at its defaults, so the refusal functions test macPaint before they use its row
// counts.
bool readMacPaintBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  // Through the tool's own file functions, which also serve "-" (standard
  // input, kept once read) to every reader of a run.
  int32_t file = hostOpenForReading(path, error);
  if (file < 0) return false;
  HostSettings io = hostSettings();
  bytes->resize(MACPAINT_MAX_FILE_BYTES);
  uint32_t total = 0;
  int32_t got = 0;
  // A read may bring fewer bytes than asked, so reading goes on until the end, an error or a full
  // buffer.
  while (total < bytes->size() && (got = io.readFn(file, bytes->data() + total,
                                                   static_cast<uint32_t>(bytes->size()) - total, io.ioUserData)) > 0) {
    total += static_cast<uint32_t>(got);
  }
  hostClose(file);
  // A negative result fails the whole read, even when earlier reads brought bytes.
  if (got < 0) {
    *error = "cannot read";
    return false;
  }
  bytes->resize(total);
  return true;
}

Salvage salvageBytes(const std::vector<uint8_t>& file) {
  Salvage salvage;
  auto size = static_cast<uint32_t>(file.size());
  int32_t offset = macpaintImageOffset(file.data(), size);
  if (offset == 0) return salvage;
  salvage.macPaint = true;
  salvage.dataOffset = static_cast<uint32_t>(offset);
  // The sizes are unsigned: with an offset of 640, a file of 600 bytes must give 0 here, not wrap
  // round to 4294967256.
  salvage.dataBytes = size > salvage.dataOffset ? size - salvage.dataOffset : 0;
  // The zero fill keeps rows the data does not reach white; the slack past the image is cut off
  // again before the pixels are handed over.
  PixelBytes pixels(MACPAINT_IMAGE_BYTES + PACKBITS_OUTPUT_SLACK, 0);
  macpaintSalvage(file.data() + (salvage.dataBytes ? salvage.dataOffset : 0), salvage.dataBytes, pixels.data(),
                  &salvage.rows);
  pixels.resize(MACPAINT_IMAGE_BYTES);
  salvage.image = makeBilevelImage(MACPAINT_WIDTH, MACPAINT_HEIGHT);
  salvage.image.pixels = std::move(pixels);
  return salvage;
}

namespace {

std::string rowsOf720(int32_t rows) {
  return std::to_string(rows) + " of " + std::to_string(MACPAINT_HEIGHT) + " rows";
}

}  // namespace

int32_t refusalStatus(int32_t status, const Salvage* salvage) {
  // With a null salvage nothing is known of the bytes, so the status stays as it is.
  return status == ERR_FILE_READ && salvage && !salvage->macPaint ? ERR_FILE_FORMAT : status;
}

std::string loadRefusal(int32_t status, int32_t rowsDelivered, const Salvage* salvage) {
  bool known = salvage && salvage->macPaint;
  std::string recovers = known ? "; --salvage recovers " + rowsOf720(salvage->rows.rowsRecovered) : "";
  switch (status) {
    // Rows count from 0, so the number delivered is also the number of the row that failed: after
    // rows 0 to 9 it is row 10.
    case 0: {
      std::string message = "corrupt image data: row " + std::to_string(rowsDelivered) + " packs to more than 72 bytes";
      if (!known) return message;
      return message + " (" + std::to_string(salvage->rows.crossings) + " packets run across row ends)" +
             "; --salvage reads the rows as one stream and recovers " + rowsOf720(salvage->rows.rowsRecovered);
    }
    case ERR_FILE_READ:
      // Tested before the general case, which would name a row although there is no image data at
      // all.
      if (known && salvage->dataBytes == 0) return "truncated: the file ends before its image data";
      if (known)
        return "truncated: the image data ends in row " + std::to_string(salvage->rows.rowsRecovered) + recovers;
      return "truncated or unreadable MacPaint file";
    case ERR_FILE_FORMAT: return "not a MacPaint file";
    case ERR_FILE_OPEN: return "cannot open";
    case ERR_NOMEM: return "out of memory";
    default: return std::string("cannot be decoded: ") + statusText(status);
  }
}

std::string salvageWarning(const Salvage& salvage) {
  std::string warning = "salvaged " + rowsOf720(salvage.rows.rowsRecovered);
  if (salvage.rows.crossings > 0) {
    warning +=
        ", read as one stream across row ends (" + std::to_string(salvage.rows.crossings) + " packets cross a row end)";
  }
  // With 300 rows recovered this adds "the data ends in row 300"; a full 720 adds nothing.
  if (salvage.rows.rowsRecovered < MACPAINT_HEIGHT) {
    warning += "; the data ends in row " + std::to_string(salvage.rows.rowsRecovered) + ", the rows below are white";
  }
  return warning;
}

}  // namespace pntg::tool
