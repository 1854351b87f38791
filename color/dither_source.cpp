#include "color/dither_source.h"

#include "color/packed_pixels.h"
#include "pntg/convert.h"

namespace pntg::color {
namespace {

template <int W, class ToRgb>
void readPixels(const uint8_t* row, uint32_t start, uint32_t n, uint8_t* rgb, ToRgb toRgb) {
  for (uint32_t i = 0; i < n; ++i, rgb += 3) toRgb(readPixel<W>(row, start + i), rgb);
}

inline void put(uint8_t* rgb, uint32_t red, uint32_t green, uint32_t blue) {
  rgb[0] = uint8_t(red);
  rgb[1] = uint8_t(green);
  rgb[2] = uint8_t(blue);
}

template <int W>
void readIndexes(const DitherSource& f, const uint8_t* row, uint32_t start, uint32_t n, uint8_t* rgb) {
  readPixels<W>(row, start, n, rgb, [&](uint32_t index, uint8_t* out) {
    const ColorEntry& c = f.palette[index];
    put(out, c.red, c.green, c.blue);
  });
}

template <int W>
void readGray(const DitherSource& f, const uint8_t* row, uint32_t start, uint32_t n, uint8_t* rgb) {
  readPixels<W>(row, start, n, rgb, [&](uint32_t pixel, uint8_t* out) {
    const uint32_t v = (pixel >> f.grayShift) & f.grayMask;
    if (f.lut) {
      put(out, f.lut[v].red, f.lut[v].green, f.lut[v].blue);
    } else {
      const uint32_t level = f.grayMask >= 255 ? v : v * 255 / f.grayMask;
      put(out, level, level, level);
    }
  });
}

// Colour pixels, the first channel of the order in the lowest bits.
template <int W>
void readColor(const DitherSource& f, const uint8_t* row, uint32_t start, uint32_t n, uint8_t* rgb) {
  readPixels<W>(row, start, n, rgb, [&](RawPixel<W> raw, uint8_t* out) {
    uint32_t first, green, last;
    if constexpr (W == 16) {
      first = rgb555Widen(raw & RGB555_CHANNEL);
      green = rgb555Widen(raw >> RGB555_MIDDLE_SHIFT & RGB555_CHANNEL);
      last = rgb555Widen(raw >> RGB555_HIGH_SHIFT & RGB555_CHANNEL);
    } else if constexpr (W <= 32) {
      first = raw & 0xFF, green = raw >> 8 & 0xFF, last = raw >> 16 & 0xFF;
    } else {
      first = uint32_t(raw >> 8) & 0xFF, green = uint32_t(raw >> 24) & 0xFF, last = uint32_t(raw >> 40) & 0xFF;
    }
    if (f.bgr) put(out, last, green, first);
    else put(out, first, green, last);
  });
}

}  // namespace

DitherSource ditherSourceOf(const BitmapDesc& desc, const DitherState& s) {
  DitherSource f{};
  f.bits = s.sourceBits;
  f.gray = s.sourceBits == 12 || (s.sourceBits == 16 && desc.pixelOrder == ORDER_GRAY);
  f.bgr = desc.pixelOrder == ORDER_BGR;
  f.palette = s.sourcePalette;
  if (bmpHasGrayLut(&desc)) f.lut = static_cast<const ColorEntry*>(desc.grayLut);
  f.grayShift = uint32_t(s.grayShift);
  f.grayMask = s.grayMask;
  return f;
}

void readRgb(const DitherSource& f, const uint8_t* row, uint32_t start, uint32_t n, uint8_t* rgb) {
  switch (f.bits) {
    case 1: return readIndexes<1>(f, row, start, n, rgb);
    case 2: return readIndexes<2>(f, row, start, n, rgb);
    case 3: return readIndexes<3>(f, row, start, n, rgb);
    case 4: return readIndexes<4>(f, row, start, n, rgb);
    case 5: return readIndexes<5>(f, row, start, n, rgb);
    case 6: return readIndexes<6>(f, row, start, n, rgb);
    case 7: return readIndexes<7>(f, row, start, n, rgb);
    case 8: return readIndexes<8>(f, row, start, n, rgb);
    case 12: return readGray<12>(f, row, start, n, rgb);
    case 16: return f.gray ? readGray<16>(f, row, start, n, rgb) : readColor<16>(f, row, start, n, rgb);
    case 24: return readColor<24>(f, row, start, n, rgb);
    case 32: return readColor<32>(f, row, start, n, rgb);
    case 48: return readColor<48>(f, row, start, n, rgb);
    default: return readColor<64>(f, row, start, n, rgb);
  }
}

}  // namespace pntg::color
