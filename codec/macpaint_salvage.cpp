// Recovery of MacPaint images the loader refuses: rows packed as one stream
// across row ends (written by some converters) and files cut short.
#include <cstring>

#include "pntg/macpaint.h"
#include "pntg/packbits.h"

extern "C" void macpaintSalvage(const uint8_t* data, uint32_t available, uint8_t* image, MacPaintSalvage* result) {
  std::memset(image, 0, MACPAINT_IMAGE_BYTES);
  PackBitsResult stream = packbitsDecodeStream(data, available, image, MACPAINT_IMAGE_BYTES, MACPAINT_ROW_BYTES);
  // Slack the last packet wrote beyond the bytes it kept is not image.
  std::memset(image + stream.filled, 0, MACPAINT_IMAGE_BYTES + PACKBITS_OUTPUT_SLACK - stream.filled);
  result->rowsRecovered = static_cast<int32_t>(stream.filled / MACPAINT_ROW_BYTES);
  result->bytesRecovered = stream.filled;
  result->packedBytes = stream.consumed;
  result->crossings = stream.crossings;
}
