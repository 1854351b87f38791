// What every conversion kernel shares: its arguments, the destination format
// resolved once per call, and how a colour or a grey level becomes a
// destination pixel.
#ifndef PNTG_COLOR_CONVERT_TARGET_H
#define PNTG_COLOR_CONVERT_TARGET_H

#include <cstdint>
#include <type_traits>

#include "color/gray_window.h"
#include "color/packed_pixels.h"
#include "pntg/convert.h"
#include "pntg/status.h"

namespace pntg::color {

// The arguments of cvtRow, flags already normalised.
struct CvtArgs {
  uint8_t* row;
  int32_t count;
  int32_t srcBits, dstBits;
  int32_t srcOrder, dstOrder;
  const ColorEntry* srcColors;
  const ColorEntry* dstColors;
  uint32_t flags;
  int32_t lowBit, highBit;
};

// Destination formats. The pixel width follows from the kind, except for
// palette indexes (1..8 bits).
enum class Dst : uint8_t { Index, Gray8, Gray12, Gray16, Rgb555, Rgb24, Rgb32, Rgb48, Rgb64 };

struct Target {
  Dst kind;
  int32_t bits;               // depth code
  bool bgr;                   // colour destinations: blue first in memory
  bool window;                // grey 12/16: CVT_DST_WINDOW in force
  GrayWindow gray;            // grey 12/16: bits written and their place
  const ColorEntry* palette;  // index destinations: the palette or its default
  uint32_t paletteSize;       // 2^bits
};

// Resolves the destination of a call, its grey window and palette.
// ERR_INV_PARAM for an unknown depth, an order the depth cannot take or a
// grey window outside the depth; SUCCESS otherwise.
int32_t resolveTarget(const CvtArgs& args, Target& target);

// True for a colour order that a colour format can take.
inline bool isColorOrder(int32_t order) { return order == ORDER_RGB || order == ORDER_BGR; }

// Calls f(integral_constant<Dst, K>, integral_constant<int, W>) for the
// destination kind and its pixel width, so each pair gets its own loop.
template <class F>
int32_t withTarget(const Target& t, F&& f) {
  using std::integral_constant;
  switch (t.kind) {
    case Dst::Index:
      switch (t.bits) {
        case 1: return f(integral_constant<Dst, Dst::Index>{}, integral_constant<int, 1>{});
        case 2: return f(integral_constant<Dst, Dst::Index>{}, integral_constant<int, 2>{});
        case 3: return f(integral_constant<Dst, Dst::Index>{}, integral_constant<int, 3>{});
        case 4: return f(integral_constant<Dst, Dst::Index>{}, integral_constant<int, 4>{});
        case 5: return f(integral_constant<Dst, Dst::Index>{}, integral_constant<int, 5>{});
        case 6: return f(integral_constant<Dst, Dst::Index>{}, integral_constant<int, 6>{});
        case 7: return f(integral_constant<Dst, Dst::Index>{}, integral_constant<int, 7>{});
        default: return f(integral_constant<Dst, Dst::Index>{}, integral_constant<int, 8>{});
      }
    case Dst::Gray8: return f(integral_constant<Dst, Dst::Gray8>{}, integral_constant<int, 8>{});
    case Dst::Gray12: return f(integral_constant<Dst, Dst::Gray12>{}, integral_constant<int, 12>{});
    case Dst::Gray16: return f(integral_constant<Dst, Dst::Gray16>{}, integral_constant<int, 16>{});
    case Dst::Rgb555: return f(integral_constant<Dst, Dst::Rgb555>{}, integral_constant<int, 16>{});
    case Dst::Rgb24: return f(integral_constant<Dst, Dst::Rgb24>{}, integral_constant<int, 24>{});
    case Dst::Rgb32: return f(integral_constant<Dst, Dst::Rgb32>{}, integral_constant<int, 32>{});
    case Dst::Rgb48: return f(integral_constant<Dst, Dst::Rgb48>{}, integral_constant<int, 48>{});
    case Dst::Rgb64: return f(integral_constant<Dst, Dst::Rgb64>{}, integral_constant<int, 64>{});
  }
  return ERR_INV_PARAM;
}

// An 8-bit grey level brought to the window's bits and put in its place:
// dropping low bits for 8 bits or fewer, scaled by (2^n - 1) / 255 above.
inline uint32_t grayFrom8(uint32_t level, const Target& t) {
  const int32_t n = t.gray.bits;
  const uint32_t v = n <= 8 ? level >> (8 - n) : level * t.gray.mask / 255;
  return v << t.gray.shift;
}

// A 16-bit grey level brought to the window's top bits and put in its place.
inline uint32_t grayFrom16(uint32_t level, const Target& t) { return (level >> (16 - t.gray.bits)) << t.gray.shift; }

// Three channels placed in the destination order: the first channel of the
// order in the lowest unit, green in the middle. `unit` is the channel width.
template <class Raw>
inline Raw placeChannels(uint32_t red, uint32_t green, uint32_t blue, bool bgr, int unit) {
  const uint32_t first = bgr ? blue : red, last = bgr ? red : blue;
  return Raw(first) | Raw(green) << unit | Raw(last) << (2 * unit);
}

// A colour of 8-bit channels as a pixel of destination K.
template <Dst K, int W>
inline RawPixel<W> fromRgb8(uint32_t red, uint32_t green, uint32_t blue, const Target& t) {
  using Raw = RawPixel<W>;
  if constexpr (K == Dst::Index) {
    return Raw(palNearest(t.palette, t.paletteSize, red, green, blue));
  } else if constexpr (K == Dst::Gray8) {
    return luminance(red, green, blue);
  } else if constexpr (K == Dst::Gray12 || K == Dst::Gray16) {
    return grayFrom8(luminance(red, green, blue), t);
  } else if constexpr (K == Dst::Rgb555) {
    return placeChannels<Raw>(red >> 3, green >> 3, blue >> 3, t.bgr, 5);
  } else if constexpr (K == Dst::Rgb24 || K == Dst::Rgb32) {
    return placeChannels<Raw>(red, green, blue, t.bgr, 8);
  } else {
    return placeChannels<Raw>(red * 257, green * 257, blue * 257, t.bgr, 16);
  }
}

// A colour of 16-bit channels as a pixel of destination K: 8-bit formats
// take the high bytes, grey takes the 16-bit luminance.
template <Dst K, int W>
inline RawPixel<W> fromRgb16(uint32_t red, uint32_t green, uint32_t blue, const Target& t) {
  if constexpr (K == Dst::Gray12 || K == Dst::Gray16) {
    return grayFrom16(luminance(red, green, blue), t);
  } else if constexpr (K == Dst::Rgb48 || K == Dst::Rgb64) {
    return placeChannels<RawPixel<W>>(red, green, blue, t.bgr, 16);
  } else {
    return fromRgb8<K, W>(red >> 8, green >> 8, blue >> 8, t);
  }
}

// The kernels, one per source depth family (convert.cpp dispatches).
int32_t convertFromGray8(const CvtArgs& args);
template <int Bits>
int32_t convertFromIndex(const CvtArgs& args);
int32_t convertFromGray12(const CvtArgs& args);
int32_t convertGray16(const CvtArgs& args);  // the 16-bit kernel in grey order
int32_t convertFrom16(const CvtArgs& args);
template <int Bits>
int32_t convertFromColor(const CvtArgs& args);

}  // namespace pntg::color

#endif
