// Kernels of grey sources of 12 and 16 bits (the 16-bit kernel in grey order;
// in a colour order it is RGB555, see convert_from_color.cpp).
//
// The source value is v = (pixel >> shift) & mask over the source window,
// keeping its top W bits, W depending on the destination: 16 for 48/64-bit
// colour and 16-bit grey, 12 for 12-bit grey, 8 for everything else. With a
// grey lookup table (srcColors), W is the source depth and v indexes the
// table, whose entry is the pixel's colour; the 12-bit kernel ignores the
// table for grey 12/16-bit destinations.
//
// Without a table, by destination:
//   GRAY8            v scaled to 0..255 (v * 255 / mask)
//   palette          that GRAY8 level looked up in the grey-to-palette table
//   grey 12 / 16     v scaled to 4095 / 65535; with a destination window the
//                    whole source value brought to the window's bits
//   RGB555           v >> 3 in the three fields
//   24 / 32          v in the three channels as it stands
//   48 / 64          v scaled to 65535 in the three channels
#include "color/convert_target.h"

namespace pntg::color {
namespace {

// Top bits kept of the source window for destination K without a table.
constexpr int32_t keptBits(Dst k) {
  switch (k) {
    case Dst::Gray16:
    case Dst::Rgb48:
    case Dst::Rgb64: return 16;
    case Dst::Gray12: return 12;
    default: return 8;
  }
}

inline uint32_t scale(uint32_t v, uint32_t mask, uint32_t full) { return mask >= full ? v : v * full / mask; }

// The whole source value of SrcBits bits brought to the destination window:
// low bits dropped, or scaled up when the window is wider than the source.
template <int SrcBits>
inline uint32_t wholeToWindow(uint32_t pixel, const Target& t) {
  const int32_t n = t.gray.bits;
  const uint32_t v = n <= SrcBits ? pixel >> (SrcBits - n) : pixel * t.gray.mask / ((uint32_t(1) << SrcBits) - 1);
  return v << t.gray.shift;
}

template <int SrcW>
int32_t convertGray(const CvtArgs& a) {
  Target t;
  if (const int32_t status = resolveTarget(a, t); status != SUCCESS) return status;
  const bool srcWindow = (a.flags & CVT_SRC_WINDOW) != 0;
  const bool grayTarget = t.kind == Dst::Gray12 || t.kind == Dst::Gray16;
  const ColorEntry* lut = SrcW == 12 && grayTarget ? nullptr : a.srcColors;

  GrayWindow src;
  if (!grayWindowOf(SrcW, lut ? SrcW : keptBits(t.kind), srcWindow ? a.lowBit : -1, srcWindow ? a.highBit : -1, src)) {
    return ERR_INV_PARAM;
  }
  if (!lut && !srcWindow && !t.window && grayTarget && t.bits == SrcW) return SUCCESS;  // same grey

  return withTarget(t, [&](auto kind, auto width) -> int32_t {
    constexpr Dst K = decltype(kind)::value;
    constexpr int W = decltype(width)::value;
    const uint32_t shift = uint32_t(src.shift), mask = src.mask;
    if (lut) {
      convertPixels<SrcW, W>(a.row, a.count, [&](uint32_t pixel) -> RawPixel<W> {
        const ColorEntry c = lut[(pixel >> shift) & mask];
        if constexpr (K == Dst::Gray12) {
          return luminance(c.red, c.green, c.blue) * 4095 / 255;
        } else if constexpr (K == Dst::Gray16) {
          const uint32_t level = luminance(c.red, c.green, c.blue);
          return srcWindow ? level * 257 : level << 8;
        } else {
          return fromRgb8<K, W>(c.red, c.green, c.blue, t);
        }
      });
      return SUCCESS;
    }
    uint8_t grayToIndex[256];
    if constexpr (K == Dst::Index) palMapTable(nullptr, 0, t.palette, t.paletteSize, grayToIndex);
    convertPixels<SrcW, W>(a.row, a.count, [&](uint32_t pixel) -> RawPixel<W> {
      const uint32_t v = (pixel >> shift) & mask;
      if constexpr (K == Dst::Gray8) {
        return scale(v, mask, 255);
      } else if constexpr (K == Dst::Index) {
        return grayToIndex[scale(v, mask, 255)];
      } else if constexpr (K == Dst::Gray12 || K == Dst::Gray16) {
        if (t.window) return wholeToWindow<SrcW>(pixel, t);
        return K == Dst::Gray12 ? scale(v, mask, 4095) : v * 65535 / mask;
      } else if constexpr (K == Dst::Rgb555) {
        return (v >> 3) * 0x0421;  // the same 5 bits in each field
      } else if constexpr (K == Dst::Rgb24 || K == Dst::Rgb32) {
        return v * 0x010101;
      } else {
        return RawPixel<W>(v * 65535 / mask) * 0x000100010001ull;
      }
    });
    return SUCCESS;
  });
}

}  // namespace

int32_t convertFromGray12(const CvtArgs& a) { return convertGray<12>(a); }

int32_t convertGray16(const CvtArgs& a) { return convertGray<16>(a); }

}  // namespace pntg::color
