// Reading and writing one pixel of a packed row, by pixel width in bits.
//
//   1..8      index fields from the most significant bit of the first byte:
//             pixel i holds bits i*n .. i*n+n-1 counted from the top of the
//             row. Widths that do not divide 8 (3, 5, 6, 7) may straddle two
//             bytes; such a field is read and written as part of the
//             big-endian 16-bit value of the byte pair. Every index written
//             is masked to its field, so no value can spill into a neighbour.
//   12        two pixels in three bytes: the even pixel is byte 0 plus the
//             low nibble of byte 1 (bits 8..11), the odd pixel the high
//             nibble of byte 1 plus byte 2 (bits 4..11).
//   16 .. 64  whole little-endian units; a raw pixel holds the bytes of the
//             pixel in memory order, the first byte lowest.
//
// GRAY8 pixels are 8 bits wide. Writers of partial bytes keep the other bits.
#ifndef PNTG_COLOR_PACKED_PIXELS_H
#define PNTG_COLOR_PACKED_PIXELS_H

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pntg::color {

static_assert(std::endian::native == std::endian::little, "rows are little-endian units");

template <int W>
using RawPixel = std::conditional_t<(W > 32), uint64_t, uint32_t>;

template <int W>
constexpr RawPixel<W> kFieldMask = W >= 64 ? ~RawPixel<W>(0) : (RawPixel<W>(1) << W) - 1;

// Byte and bit offset (from the top of that byte) of index field i of width W.
// Eight fields take exactly W bytes, which keeps the arithmetic in 32 bits
// for any pixel count.
template <int W>
struct FieldAt {
  uint32_t byte, bit;
  explicit FieldAt(uint32_t i) : byte((i >> 3) * W + (((i & 7) * W) >> 3)), bit(((i & 7) * W) & 7) {}
};

template <int W>
inline RawPixel<W> readPixel(const uint8_t* row, uint32_t i) {
  if constexpr (W == 8) {
    return row[i];
  } else if constexpr (W < 8) {
    const FieldAt<W> at(i);
    const uint8_t* p = row + at.byte;
    if (8 % W == 0 || at.bit + W <= 8) return (p[0] >> (8 - W - at.bit)) & kFieldMask<W>;
    const uint32_t pair = uint32_t(p[0]) << 8 | p[1];
    return (pair >> (16 - W - at.bit)) & kFieldMask<W>;
  } else if constexpr (W == 12) {
    const uint8_t* p = row + i + (i >> 1);
    return (i & 1) ? (p[0] >> 4) | (uint32_t(p[1]) << 4) : p[0] | (uint32_t(p[1] & 0x0F) << 8);
  } else if constexpr (W == 24) {
    const uint8_t* p = row + 3 * i;
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  } else if constexpr (W == 48) {
    uint16_t w[3];
    std::memcpy(w, row + 6 * size_t(i), 6);
    return w[0] | uint64_t(w[1]) << 16 | uint64_t(w[2]) << 32;
  } else {
    static_assert(W == 16 || W == 32 || W == 64);
    std::conditional_t<W == 16, uint16_t, RawPixel<W>> v;
    std::memcpy(&v, row + (W / 8) * size_t(i), W / 8);
    return v;
  }
}

template <int W>
inline void writePixel(uint8_t* row, uint32_t i, RawPixel<W> v) {
  if constexpr (W == 8) {
    row[i] = uint8_t(v);
  } else if constexpr (W < 8) {
    const FieldAt<W> at(i);
    uint8_t* p = row + at.byte;
    v &= kFieldMask<W>;
    if (8 % W == 0 || at.bit + W <= 8) {
      const uint32_t shift = 8 - W - at.bit;
      p[0] = uint8_t((p[0] & ~(kFieldMask<W> << shift)) | v << shift);
    } else {
      const uint32_t shift = 16 - W - at.bit;
      const uint32_t pair = ((uint32_t(p[0]) << 8 | p[1]) & ~(kFieldMask<W> << shift)) | v << shift;
      p[0] = uint8_t(pair >> 8);
      p[1] = uint8_t(pair);
    }
  } else if constexpr (W == 12) {
    uint8_t* p = row + i + (i >> 1);
    if (i & 1) {
      p[0] = uint8_t((p[0] & 0x0F) | (v << 4 & 0xF0));
      p[1] = uint8_t(v >> 4);
    } else {
      p[0] = uint8_t(v);
      p[1] = uint8_t((p[1] & 0xF0) | (v >> 8 & 0x0F));
    }
  } else if constexpr (W == 24) {
    uint8_t* p = row + 3 * i;
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
  } else if constexpr (W == 48) {
    const uint16_t w[3] = {uint16_t(v), uint16_t(v >> 16), uint16_t(v >> 32)};
    std::memcpy(row + 6 * size_t(i), w, 6);
  } else {
    static_assert(W == 16 || W == 32 || W == 64);
    const std::conditional_t<W == 16, uint16_t, RawPixel<W>> unit = v;
    std::memcpy(row + (W / 8) * size_t(i), &unit, W / 8);
  }
}

// Converts `count` pixels in place, each through map(raw source pixel).
// When the destination pixel is wider the row is walked from the last pixel
// to the first, so every source pixel is read before its bytes are written.
template <int SrcW, int DstW, class Map>
inline void convertPixels(uint8_t* row, int32_t count, Map&& map) {
  const uint32_t n = uint32_t(count);
  if constexpr (DstW > SrcW) {
    for (uint32_t i = n; i-- > 0;) writePixel<DstW>(row, i, map(readPixel<SrcW>(row, i)));
  } else {
    for (uint32_t i = 0; i < n; ++i) writePixel<DstW>(row, i, map(readPixel<SrcW>(row, i)));
  }
}

}  // namespace pntg::color

#endif
