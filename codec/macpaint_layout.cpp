// Where a MacPaint file's packed rows start.
#include <cstring>

#include "pntg/macpaint.h"

namespace {

constexpr uint8_t kVersion0[4] = {0, 0, 0, 0};
constexpr uint8_t kVersion2[4] = {0, 0, 0, 2};

}  // namespace

extern "C" int32_t macpaintImageOffset(const uint8_t* file, uint32_t size) {
  if (macbinaryHasType(file, size, MACPAINT_FILE_TYPE)) return MACPAINT_MACBINARY_DATA_OFFSET;
  // A file without the MacBinary type is known only by its first four bytes, a big-endian version
  // of 0 or 2; the size test keeps memcmp inside shorter files.
  if (size >= sizeof kVersion2 &&
      (std::memcmp(file, kVersion2, sizeof kVersion2) == 0 || std::memcmp(file, kVersion0, sizeof kVersion0) == 0)) {
    return MACPAINT_BARE_DATA_OFFSET;
  }
  return 0;
}
