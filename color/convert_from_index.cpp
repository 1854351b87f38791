// Kernels of sources with at most 256 values: palette indexes of 1..8 bits
// and GRAY8. Every possible source value is mapped once into a table of
// destination pixels; each pixel is then one lookup.
//   - to palette indexes: the nearest destination entry of every source
//     colour (palMapTable; GRAY8 stands for the 256 grey levels);
//   - to grey: the luminance of every palette entry (a GRAY8 level is
//     itself), at the destination's bits;
//   - to colour: the entry's channels in the destination order.
// The same palette on both sides, or a mapping that is the identity at the
// same depth, leaves the row untouched.
#include <cstring>

#include "color/convert_target.h"

namespace pntg::color {
namespace {

// `colors` holds `domain` source colours, or is null for the grey levels of GRAY8.
template <int SrcW>
int32_t convertSmallDomain(const CvtArgs& a, const ColorEntry* colors, uint32_t domain) {
  Target t;
  if (const int32_t status = resolveTarget(a, t); status != SUCCESS) return status;
  if (a.srcBits == GRAY8 && t.kind == Dst::Gray8) return SUCCESS;
  if (t.kind == Dst::Index && a.srcBits == a.dstBits && std::memcmp(colors, t.palette, 4 * domain) == 0) {
    return SUCCESS;
  }

  return withTarget(t, [&](auto kind, auto width) -> int32_t {
    constexpr Dst K = decltype(kind)::value;
    constexpr int W = decltype(width)::value;
    RawPixel<W> table[256];
    if constexpr (K == Dst::Index) {
      uint8_t nearest[256];
      const bool identity = palMapTable(colors, domain, t.palette, t.paletteSize, nearest) == 1;
      if (identity && SrcW == W) return SUCCESS;
      for (uint32_t i = 0; i < domain; ++i) table[i] = nearest[i];
    } else {
      for (uint32_t i = 0; i < domain; ++i) {
        const ColorEntry c = colors ? colors[i] : ColorEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        table[i] = fromRgb8<K, W>(c.red, c.green, c.blue, t);
      }
    }
    convertPixels<SrcW, W>(a.row, a.count, [&](uint32_t v) { return table[v]; });
    return SUCCESS;
  });
}

}  // namespace

int32_t convertFromGray8(const CvtArgs& a) { return convertSmallDomain<8>(a, nullptr, 256); }

template <int Bits>
int32_t convertFromIndex(const CvtArgs& a) {
  const ColorEntry* colors = a.srcColors ? a.srcColors : defaultPalette(Bits);
  return convertSmallDomain<Bits>(a, colors, uint32_t(1) << Bits);
}

template int32_t convertFromIndex<1>(const CvtArgs&);
template int32_t convertFromIndex<2>(const CvtArgs&);
template int32_t convertFromIndex<3>(const CvtArgs&);
template int32_t convertFromIndex<4>(const CvtArgs&);
template int32_t convertFromIndex<5>(const CvtArgs&);
template int32_t convertFromIndex<6>(const CvtArgs&);
template int32_t convertFromIndex<7>(const CvtArgs&);
template int32_t convertFromIndex<8>(const CvtArgs&);

}  // namespace pntg::color
