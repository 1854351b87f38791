// Kernels of colour sources: RGB555 (16 bits in order 0 or 1), 24 and 32
// bits of 8-bit channels, 48 and 64 bits of 16-bit channels. The fourth byte
// or channel of 32 and 64 bits is ignored when read.
//
// Each pixel's channels go to the destination as they are (8-bit formats
// from the high bytes of 16-bit channels, 16-bit formats from 8-bit channels
// times 257); palette destinations search the nearest entry per pixel, grey
// destinations take the luminance (of the 16-bit channels for 48 and 64 bits
// into 12/16-bit grey). A source converted to its own depth is left as it is
// in the same order, and has its first and third channel exchanged in the
// other order, every other bit kept.
#include "color/convert_target.h"

namespace pntg::color {
namespace {

struct Channels {
  uint32_t red, green, blue;
};

// Channel width in bits of a colour source of W bits.
template <int W>
constexpr int kChannelBits = W == 16   ? 5
                             : W <= 32 ? 8
                                       : 16;

template <int W>
inline Channels channelsOf(RawPixel<W> raw, bool bgr) {
  constexpr int unit = kChannelBits<W>;
  constexpr uint32_t m = (uint32_t(1) << unit) - 1;
  const uint32_t first = uint32_t(raw) & m, green = uint32_t(raw >> unit) & m, last = uint32_t(raw >> (2 * unit)) & m;
  Channels c = bgr ? Channels{last, green, first} : Channels{first, green, last};
  if constexpr (W == 16) c = {rgb555Widen(c.red), rgb555Widen(c.green), rgb555Widen(c.blue)};
  return c;
}

// The first and third channel exchanged, every other bit kept.
template <int W>
inline RawPixel<W> swapOuterChannels(RawPixel<W> raw) {
  constexpr int unit = kChannelBits<W>;
  constexpr RawPixel<W> m = (RawPixel<W>(1) << unit) - 1;
  const RawPixel<W> first = raw & m, last = (raw >> (2 * unit)) & m;
  return (raw & ~(m | m << (2 * unit))) | first << (2 * unit) | last;
}

template <int SrcW>
int32_t convertColor(const CvtArgs& a) {
  Target t;
  if (const int32_t status = resolveTarget(a, t); status != SUCCESS) return status;
  const bool sameFormat = a.dstBits == SrcW && t.kind != Dst::Gray16;
  if (sameFormat) {
    if (a.srcOrder == a.dstOrder) return SUCCESS;
    convertPixels<SrcW, SrcW>(a.row, a.count, swapOuterChannels<SrcW>);
    return SUCCESS;
  }
  const bool bgr = a.srcOrder == ORDER_BGR;
  return withTarget(t, [&](auto kind, auto width) -> int32_t {
    constexpr Dst K = decltype(kind)::value;
    constexpr int W = decltype(width)::value;
    convertPixels<SrcW, W>(a.row, a.count, [&](RawPixel<SrcW> raw) {
      const Channels c = channelsOf<SrcW>(raw, bgr);
      if constexpr (SrcW >= 48) return fromRgb16<K, W>(c.red, c.green, c.blue, t);
      else return fromRgb8<K, W>(c.red, c.green, c.blue, t);
    });
    return SUCCESS;
  });
}

}  // namespace

template <int Bits>
int32_t convertFromColor(const CvtArgs& a) {
  if (!isColorOrder(a.srcOrder)) return ERR_INV_PARAM;
  return convertColor<Bits>(a);
}

template int32_t convertFromColor<24>(const CvtArgs&);
template int32_t convertFromColor<32>(const CvtArgs&);
template int32_t convertFromColor<48>(const CvtArgs&);
template int32_t convertFromColor<64>(const CvtArgs&);

int32_t convertFrom16(const CvtArgs& a) {
  if (a.srcOrder == ORDER_GRAY) return convertGray16(a);
  return convertFromColor<16>(a);
}

}  // namespace pntg::color
