// Fuzz target of the salvage decoder and of the header reader behind
// pntg info --verbose: any bytes as a whole file, held in an exact-size heap
// copy so that AddressSanitizer sees any read past them. The salvage must
// stay inside its image, report no more than 720 rows and leave white every
// byte it did not recover; where the rows decode one by one, as the module
// decodes them, the stream decoder must give the same image and count no
// crossings.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "macpaint/macpaint_details.h"
#include "pntg/macpaint.h"
#include "pntg/packbits.h"

namespace {

// The image as the module decodes it, row by row; false when a row fails.
bool decodeRowByRow(const uint8_t* data, uint32_t available, std::vector<uint8_t>* image) {
  std::vector<uint8_t> row(MACPAINT_ROW_BYTES + PACKBITS_OUTPUT_SLACK);
  for (int r = 0; r < MACPAINT_HEIGHT; ++r) {
    PackBitsResult result = packbitsDecodeRow(data, available, row.data(), MACPAINT_ROW_BYTES);
    if (result.status != PACKBITS_COMPLETE) return false;
    if (result.consumed == 0 || result.consumed > available) std::abort();
    std::memcpy(image->data() + r * MACPAINT_ROW_BYTES, row.data(), MACPAINT_ROW_BYTES);
    data += result.consumed;
    available -= result.consumed;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MACPAINT_MAX_FILE_BYTES) return 0;
  std::vector<uint8_t> file(data, data + size);
  auto bytes = static_cast<uint32_t>(size);

  pntg::tool::FileDetails details = pntg::tool::readDetails(file.data(), bytes);
  int32_t offset = macpaintImageOffset(file.data(), bytes);
  if (details.macPaint != (offset != 0)) std::abort();
  if (offset == 0) return 0;
  if (details.rowsRecovered < 0 || details.rowsRecovered > MACPAINT_HEIGHT) std::abort();
  if (details.blackPixels > static_cast<uint64_t>(MACPAINT_IMAGE_BYTES) * 8) std::abort();
  pntg::tool::macDateText(details.macBinaryHeader.created);

  // The data on its own, so that the decoders cannot reach the header.
  uint32_t available = bytes > static_cast<uint32_t>(offset) ? bytes - static_cast<uint32_t>(offset) : 0;
  std::vector<uint8_t> packed(file.begin() + (bytes - available), file.end());
  std::vector<uint8_t> image(MACPAINT_IMAGE_BYTES + PACKBITS_OUTPUT_SLACK);
  MacPaintSalvage salvage;
  macpaintSalvage(packed.data(), available, image.data(), &salvage);
  if (salvage.rowsRecovered < 0 || salvage.rowsRecovered > MACPAINT_HEIGHT) std::abort();
  if (salvage.bytesRecovered > MACPAINT_IMAGE_BYTES || salvage.packedBytes > available) std::abort();
  if (salvage.rowsRecovered != static_cast<int32_t>(salvage.bytesRecovered / MACPAINT_ROW_BYTES)) std::abort();
  for (size_t i = salvage.bytesRecovered; i < image.size(); ++i) {
    if (image[i] != 0) std::abort();
  }

  std::vector<uint8_t> rows(MACPAINT_IMAGE_BYTES);
  if (decodeRowByRow(packed.data(), available, &rows)) {
    if (salvage.crossings != 0 || salvage.rowsRecovered != MACPAINT_HEIGHT) std::abort();
    if (std::memcmp(rows.data(), image.data(), MACPAINT_IMAGE_BYTES) != 0) std::abort();
  }
  return 0;
}
