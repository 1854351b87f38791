// scaleRow: one row scaled horizontally, at every depth a bitmap row can have.
//
// Target pixel i takes source pixel start + i * step + floor((acc + i * rem)
// / div). No multiplication or division per pixel: the source position moves
// by `step` pixels, plus one more whenever the error accumulator reaches the
// divisor. Row layouts (pixels most significant bits first):
//
//   bits   layout                                       target cleared first
//   1, 2   packed within bytes                          yes
//   3,5-7  a bit stream; a pixel may straddle two bytes yes
//   4      two per byte, the first in the high nibble   no (each byte is assigned
//                                                       with its high nibble)
//   8      one byte                                     no
//   12     two pixels in three bytes, as a 24-bit       yes
//          little-endian number: even pixel bits 0-11,
//          odd pixel bits 12-23
//   16-64  2, 3, 4, 6 or 8 bytes, copied as a unit      no
//   other  nothing is written
#include <array>
#include <cstring>

#include "pntg/resize.h"

namespace {

// Where the source position stands and how it moves.
struct Stepper {
  uint32_t step;       // whole pixels per target pixel
  uint32_t remainder;  // fraction of a pixel per target pixel, over divisor
  uint32_t divisor;
  uint32_t accumulator;

  // Pixels to advance after the current target pixel.
  uint32_t advance() {
    accumulator += remainder;
    if (accumulator >= divisor) {
      accumulator -= divisor;
      return step + 1;
    }
    return step;
  }
};

using Kernel = void (*)(const uint8_t* source, uint8_t* target, uint32_t count, int32_t targetBytes, uint32_t start,
                        Stepper s);

// Bit-stream depths: a pixel is a field of B bits at bit offset `bit`, read
// from one byte or, when it straddles, from the big-endian pair of bytes.
template <uint32_t B>
uint32_t readField(const uint8_t* row, uint32_t bit) {
  constexpr uint32_t mask = (1u << B) - 1;
  const uint8_t* p = row + (bit >> 3);
  uint32_t offset = bit & 7;
  if (offset + B <= 8) return (p[0] >> (8 - offset - B)) & mask;
  return ((uint32_t{p[0]} << 8 | p[1]) >> (16 - offset - B)) & mask;
}

template <uint32_t B>
void orField(uint8_t* row, uint32_t bit, uint32_t value) {
  uint8_t* p = row + (bit >> 3);
  uint32_t offset = bit & 7;
  if (offset + B <= 8) {
    p[0] |= static_cast<uint8_t>(value << (8 - offset - B));
    return;
  }
  uint32_t pair = value << (16 - offset - B);
  p[0] |= static_cast<uint8_t>(pair >> 8);
  p[1] |= static_cast<uint8_t>(pair);
}

template <uint32_t B>
void scaleBits(const uint8_t* source, uint8_t* target, uint32_t count, int32_t targetBytes, uint32_t start, Stepper s) {
  std::memset(target, 0, static_cast<size_t>(targetBytes));
  uint32_t sourceBit = start * B;
  uint32_t targetBit = 0;
  for (uint32_t i = 0; i < count; ++i, targetBit += B) {
    orField<B>(target, targetBit, readField<B>(source, sourceBit));
    sourceBit += s.advance() * B;
  }
}

// 1 bit: a mask walks the target byte; the source bit is found by shifts.
void scale1(const uint8_t* source, uint8_t* target, uint32_t count, int32_t targetBytes, uint32_t start, Stepper s) {
  std::memset(target, 0, static_cast<size_t>(targetBytes));
  uint32_t p = start;
  uint8_t* out = target;
  uint8_t mask = 0x80;
  for (uint32_t i = 0; i < count; ++i) {
    if (source[p >> 3] & (0x80u >> (p & 7))) *out |= mask;
    mask >>= 1;
    if (!mask) {
      mask = 0x80;
      ++out;
    }
    p += s.advance();
  }
}

void scale4(const uint8_t* source, uint8_t* target, uint32_t count, int32_t, uint32_t start, Stepper s) {
  uint32_t p = start;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t byte = source[p >> 1];
    uint8_t value = (p & 1) ? (byte & 0x0F) : (byte >> 4);
    if (i & 1) target[i >> 1] |= value;
    else target[i >> 1] = static_cast<uint8_t>(value << 4);
    p += s.advance();
  }
}

// 12 bits: pixel pair n starts at byte 3n; only the bytes a pixel occupies
// are touched, so an odd row end is never read or written past.
void scale12(const uint8_t* source, uint8_t* target, uint32_t count, int32_t targetBytes, uint32_t start, Stepper s) {
  std::memset(target, 0, static_cast<size_t>(targetBytes));
  uint32_t p = start;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* in = source + (p >> 1) + ((p >> 1) << 1);
    uint32_t value = (p & 1) ? (in[1] >> 4 | uint32_t{in[2]} << 4) : (in[0] | (uint32_t{in[1]} & 0x0F) << 8);
    uint8_t* out = target + (i >> 1) + ((i >> 1) << 1);
    if (i & 1) {
      out[1] |= static_cast<uint8_t>((value & 0x0F) << 4);
      out[2] = static_cast<uint8_t>(value >> 4);
    } else {
      out[0] = static_cast<uint8_t>(value);
      out[1] |= static_cast<uint8_t>(value >> 8);
    }
    p += s.advance();
  }
}

template <uint32_t N>
void scaleBytes(const uint8_t* source, uint8_t* target, uint32_t count, int32_t, uint32_t start, Stepper s) {
  const uint8_t* in = source + start * N;
  for (uint32_t i = 0; i < count; ++i, target += N) {
    std::memcpy(target, in, N);
    in += s.advance() * N;
  }
}

constexpr int32_t kMaxDepth = 64;

constexpr std::array<Kernel, kMaxDepth + 1> makeKernels() {
  std::array<Kernel, kMaxDepth + 1> k{};
  k[1] = scale1;
  k[2] = scaleBits<2>;
  k[3] = scaleBits<3>;
  k[4] = scale4;
  k[5] = scaleBits<5>;
  k[6] = scaleBits<6>;
  k[7] = scaleBits<7>;
  k[8] = scaleBytes<1>;
  k[12] = scale12;
  k[16] = scaleBytes<2>;
  k[24] = scaleBytes<3>;
  k[32] = scaleBytes<4>;
  k[48] = scaleBytes<6>;
  k[64] = scaleBytes<8>;
  return k;
}
constexpr std::array<Kernel, kMaxDepth + 1> kKernels = makeKernels();

}  // namespace

extern "C" void scaleRow(int32_t bitsPerPixel, int32_t targetBytes, int32_t startPixel, int32_t step,
                         int32_t accumulator, int32_t remainder, const uint8_t* sourceRow, uint8_t* targetRow,
                         uint32_t count, int32_t divisor, int32_t growing) {
  if (bitsPerPixel < 1 || bitsPerPixel > kMaxDepth || !kKernels[bitsPerPixel]) return;
  if (divisor < 1 || startPixel < 0 || step < 0 || accumulator < 0 || remainder < 0) return;
  // Bring the fractions below the divisor once, so that a single carry per
  // pixel keeps the rule exact for any starting point.
  uint32_t d = static_cast<uint32_t>(divisor);
  Stepper s{growing ? 0u : static_cast<uint32_t>(step), static_cast<uint32_t>(remainder), d,
            static_cast<uint32_t>(accumulator)};
  s.step += s.remainder / d;
  s.remainder %= d;
  uint32_t start = static_cast<uint32_t>(startPixel) + s.accumulator / d;
  s.accumulator %= d;
  kKernels[bitsPerPixel](sourceRow, targetRow, count, targetBytes, start, s);
}
