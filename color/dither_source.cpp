#include "color/dither_source.h"

#include <cstring>

#include "color/packed_pixels.h"
#include "pntg/convert.h"

namespace pntg::color {
namespace {

// Where the pixels read go: three channels a pixel, or the red alone.
struct RgbOut {
  static constexpr int kStride = 3;
  static void put(uint8_t* out, uint32_t red, uint32_t green, uint32_t blue) {
    out[0] = uint8_t(red);
    out[1] = uint8_t(green);
    out[2] = uint8_t(blue);
  }
};
struct RedOut {
  static constexpr int kStride = 1;
  static void put(uint8_t* out, uint32_t red, uint32_t, uint32_t) { out[0] = uint8_t(red); }
};

template <int W, class Out, class ToOut>
void readPixels(const uint8_t* row, uint32_t start, uint32_t n, uint8_t* out, ToOut toOut) {
  for (uint32_t i = 0; i < n; ++i, out += Out::kStride) toOut(readPixel<W>(row, start + i), out);
}

template <int W, class Out>
void readIndexes(const DitherSource& f, const uint8_t* row, uint32_t start, uint32_t n, uint8_t* out) {
  readPixels<W, Out>(row, start, n, out, [&](uint32_t index, uint8_t* to) {
    const ColorEntry& c = f.palette[index];
    Out::put(to, c.red, c.green, c.blue);
  });
}

template <int W, class Out>
void readGray(const DitherSource& f, const uint8_t* row, uint32_t start, uint32_t n, uint8_t* out) {
  readPixels<W, Out>(row, start, n, out, [&](uint32_t pixel, uint8_t* to) {
    const uint32_t v = (pixel >> f.grayShift) & f.grayMask;
    if (f.lut) {
      Out::put(to, f.lut[v].red, f.lut[v].green, f.lut[v].blue);
    } else {
      const uint32_t level = f.grayMask >= 255 ? v : v * 255 / f.grayMask;
      Out::put(to, level, level, level);
    }
  });
}

// Colour pixels, the first channel of the order in the lowest bits.
template <int W, class Out>
void readColor(const DitherSource& f, const uint8_t* row, uint32_t start, uint32_t n, uint8_t* out) {
  readPixels<W, Out>(row, start, n, out, [&](RawPixel<W> raw, uint8_t* to) {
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
    if (f.bgr) Out::put(to, last, green, first);
    else Out::put(to, first, green, last);
  });
}

template <class Out>
void readAs(const DitherSource& f, const uint8_t* row, uint32_t start, uint32_t n, uint8_t* out) {
  switch (f.bits) {
    case 1: return readIndexes<1, Out>(f, row, start, n, out);
    case 2: return readIndexes<2, Out>(f, row, start, n, out);
    case 3: return readIndexes<3, Out>(f, row, start, n, out);
    case 4: return readIndexes<4, Out>(f, row, start, n, out);
    case 5: return readIndexes<5, Out>(f, row, start, n, out);
    case 6: return readIndexes<6, Out>(f, row, start, n, out);
    case 7: return readIndexes<7, Out>(f, row, start, n, out);
    case 8: return readIndexes<8, Out>(f, row, start, n, out);
    case 12: return readGray<12, Out>(f, row, start, n, out);
    case 16: return f.gray ? readGray<16, Out>(f, row, start, n, out) : readColor<16, Out>(f, row, start, n, out);
    case 24: return readColor<24, Out>(f, row, start, n, out);
    case 32: return readColor<32, Out>(f, row, start, n, out);
    case 48: return readColor<48, Out>(f, row, start, n, out);
    default: return readColor<64, Out>(f, row, start, n, out);
  }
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
  f.redsAsIndexes = f.bits == 8;
  for (uint32_t i = 0; i < 256 && f.redsAsIndexes; ++i) f.redsAsIndexes = f.palette[i].red == i;
  return f;
}

void readRgb(const DitherSource& f, const uint8_t* row, uint32_t start, uint32_t n, uint8_t* rgb) {
  readAs<RgbOut>(f, row, start, n, rgb);
}

void readReds(const DitherSource& f, const uint8_t* row, uint32_t start, uint32_t n, uint8_t* reds) {
  if (f.redsAsIndexes) std::memcpy(reds, row + start, n);
  else readAs<RedOut>(f, row, start, n, reds);
}

}  // namespace pntg::color
