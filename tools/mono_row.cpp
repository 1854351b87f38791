// The threshold row converter of the save callbacks.
#include "tools/mono_row.h"

#include <cstring>

#include "pntg/palette.h"

namespace pntgtool {
namespace {

constexpr uint32_t kThreshold = 128;

bool isBlack(uint32_t red, uint32_t green, uint32_t blue) {
  return (5 * green + 2 * red + blue + 4) / 8 < kThreshold;
}

}  // namespace

bool MonoRowConverter::prepare(const BitmapDesc* bitmap) {
  bitsPerPixel_ = bitmap->bitsPerPixel;
  pixelOrder_ = bitmap->pixelOrder;
  switch (bitsPerPixel_) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: {
      // Without a palette the indexes are taken as a rising grey ramp.
      uint32_t count = 1u << bitsPerPixel_;
      ColorEntry entries[256];
      bool hasPalette = bmpGetPalette(bitmap, 0, count, entries) == SUCCESS;
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t grey = i * 255 / (count - 1);
        blackIndex_[i] = hasPalette ? isBlack(entries[i].red, entries[i].green, entries[i].blue)
                                    : isBlack(grey, grey, grey);
      }
      // Depths that divide a byte get a table from source byte to the
      // black bits of its pixels, so a row converts a byte at a time.
      byteWise_ = 8 % bitsPerPixel_ == 0;
      for (uint32_t byte = 0; byteWise_ && byte < 256; ++byte) {
        uint8_t bits = 0;
        for (int32_t shift = 8 - bitsPerPixel_; shift >= 0; shift -= bitsPerPixel_)
          bits = static_cast<uint8_t>(bits << 1 | blackIndex_[(byte >> shift) & (count - 1)]);
        byteBits_[byte] = bits;
      }
      return true;
    }
    case 16:
      return pixelOrder_ == 2;  // 16-bit grey levels
    case 24: case 32: case 48: case 64:
      return true;
    default:
      return false;
  }
}

void MonoRowConverter::convert(const uint8_t* source, int32_t width, uint8_t* out) const {
  const size_t outBytes = static_cast<size_t>(width + 7) / 8;
  if (byteWise_) {
    // p pixels a source byte; their black bits gather eight at a time.
    const int32_t perByte = 8 / bitsPerPixel_;
    const size_t sourceBytes = (static_cast<size_t>(width) + size_t(perByte) - 1) / size_t(perByte);
    uint32_t gathered = 0;
    int32_t count = 0;
    uint8_t* o = out;
    if (isCopy()) {
      std::memcpy(o, source, sourceBytes);
    } else if (perByte == 8) {
      for (size_t i = 0; i < sourceBytes; ++i) o[i] = byteBits_[source[i]];
    }
    for (size_t i = 0; perByte < 8 && i < sourceBytes; ++i) {
      gathered = gathered << perByte | byteBits_[source[i]];
      count += perByte;
      if (count == 8) {
        *o++ = static_cast<uint8_t>(gathered);
        gathered = 0;
        count = 0;
      }
    }
    if (count) *o = static_cast<uint8_t>(gathered << (8 - count));
    // Pixels past the width are white.
    if (width % 8) out[outBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    return;
  }
  std::memset(out, 0, outBytes);
  const int32_t b = bitsPerPixel_;
  const bool rgb = pixelOrder_ == 0;  // else blue, green, red
  for (int32_t x = 0; x < width; ++x) {
    bool black;
    if (b <= 8) {
      // Indexes of b bits, most significant first; they may straddle two bytes.
      uint32_t bit = static_cast<uint32_t>(x) * static_cast<uint32_t>(b);
      uint32_t pair = uint32_t{source[bit / 8]} << 8 | (bit % 8 + b > 8 ? source[bit / 8 + 1] : 0);
      black = blackIndex_[(pair >> (16 - bit % 8 - b)) & ((1u << b) - 1)];
    } else if (b == 16) {
      black = source[2 * x + 1] < kThreshold;  // the high byte of the grey level
    } else {
      // 8-bit channels, or the high bytes of 16-bit little-endian ones.
      const int32_t bytes = b / 8, step = b >= 48 ? 2 : 1, high = step - 1;
      const uint8_t* p = source + x * bytes;
      uint32_t first = p[high], green = p[step + high], third = p[2 * step + high];
      black = rgb ? isBlack(first, green, third) : isBlack(third, green, first);
    }
    if (black) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
}

}  // namespace pntgtool
