// A plain reference model of row conversion: every pixel decoded from the
// row into a number, converted by the rules one at a time, and encoded into
// a copy of the row, bit by bit. Slow and simple on purpose; it shares no
// code with the conversion kernels.
#ifndef PNTG_TESTS_CONVERT_MODEL_H
#define PNTG_TESTS_CONVERT_MODEL_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pntg/palette.h"

namespace model {

// Works out what a row conversion must give, so that tests can hold cvtRow against it. convert
// first decides whether the call is refused, then settles palettes and grey windows, and then
// takes each pixel through readPixel, one colour or grey rule, and writePixel. Source pixels come
// from a copy of the row, because the result goes into the same buffer and a wider destination
// would overwrite pixels not yet read. The palette search is the library's own palNearest, so
// agreement with the model says nothing about that search.
struct Call {
  int32_t count, srcBits, dstBits, srcOrder, dstOrder;
  const ColorEntry* srcColors;
  const ColorEntry* dstColors;
  uint32_t flags;
  int32_t lowBit, highBit;
};

// Tests put CVT_SRC_WINDOW and CVT_DST_WINDOW straight into Call::flags, so the two window values
// here must equal those constants.
constexpr uint32_t kSrcGray = 1, kDstGray = 2, kSrcWindow = 4, kDstWindow = 8;

inline bool isDepth(int32_t bits) {
  return (bits >= 0 && bits <= 8) || bits == 12 || bits == 16 || bits == 24 || bits == 32 || bits == 48 || bits == 64;
}

// Bits a pixel of the depth code takes in the row.
inline int32_t widthOf(int32_t bits) { return bits == 0 ? 8 : bits; }

// The default palettes, written out from their descriptions.
inline std::vector<ColorEntry> defaultColors(int32_t bits) {
  // ColorEntry is filled blue first, so the arguments are turned round here and the tables below
  // can be written as red, green, blue.
  auto rgb = [](int r, int g, int b) { return ColorEntry{uint8_t(b), uint8_t(g), uint8_t(r), 0}; };
  const int two[] = {0, 255}, four[] = {0, 85, 170, 255};
  // The eight levels are i * 255 / 7 rounded to nearest: 2 gives 72.86, hence 73.
  const int eight[] = {0, 36, 73, 109, 146, 182, 219, 255};
  std::vector<ColorEntry> p;
  for (int i = 0; i < (1 << bits); ++i) {
    switch (bits) {
      case 1: p.push_back(rgb(two[i], two[i], two[i])); break;
      case 2: p.push_back(rgb(four[i], four[i], four[i])); break;
      case 3: p.push_back(rgb(i & 4 ? 255 : 0, i & 2 ? 255 : 0, i & 1 ? 255 : 0)); break;
      case 4: {
        static const int c[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                     {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                     {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                     {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        p.push_back(rgb(c[i][0], c[i][1], c[i][2]));
        break;
      }
      // Two bits of red, two of green, one of blue, from the top. Index 22 is 10 11 0 in binary,
      // which gives red 170, green 255, blue 0.
      case 5: p.push_back(rgb(four[(i >> 3) & 3], four[(i >> 1) & 3], two[i & 1])); break;
      case 6: p.push_back(rgb(four[(i >> 4) & 3], four[(i >> 2) & 3], four[i & 3])); break;
      case 7: p.push_back(rgb(four[(i >> 5) & 3], eight[(i >> 2) & 7], four[i & 3])); break;
      case 8: p.push_back(rgb(eight[(i >> 5) & 7], eight[(i >> 2) & 7], four[i & 3])); break;
    }
  }
  return p;
}

// The weights add up to 8 and the 4 rounds to nearest, so white stays white: (8 * 255 + 4) >> 3 =
// 255. Channels of 16 bits fit too, since 8 * 65535 + 4 is far below 2^32.
inline uint32_t lum(uint32_t r, uint32_t g, uint32_t b) { return (5 * g + 2 * r + b + 4) >> 3; }

// Bit k of the row counted from the top of byte 0.
inline uint32_t bitAt(const std::vector<uint8_t>& row, uint64_t k) { return (row[k / 8] >> (7 - k % 8)) & 1; }
inline void setBit(std::vector<uint8_t>& row, uint64_t k, uint32_t v) {
  const uint8_t m = uint8_t(0x80 >> (k % 8));
  row[k / 8] = uint8_t(v ? row[k / 8] | m : row[k / 8] & ~m);
}
inline uint64_t littleEndian(const std::vector<uint8_t>& row, size_t at, int bytes) {
  uint64_t v = 0;
  for (int b = bytes - 1; b >= 0; --b) v = v << 8 | row[at + b];
  return v;
}
inline void putLittleEndian(std::vector<uint8_t>& row, size_t at, int bytes, uint64_t v) {
  for (int b = 0; b < bytes; ++b) row[at + b] = uint8_t(v >> (8 * b));
}

// Pixels of 1 to 8 bits are packed from the top bit down and may straddle bytes: at depth 3, pixel
// 2 takes the last two bits of byte 0 and the first bit of byte 1.
inline uint64_t readPixel(const std::vector<uint8_t>& row, int32_t bits, int32_t i) {
  if (bits >= 1 && bits <= 8) {
    uint64_t v = 0;
    for (int b = 0; b < bits; ++b) v = v << 1 | bitAt(row, uint64_t(i) * bits + b);
    return v;
  }
  // Two 12-bit pixels share three bytes. From 12 34 56 (hex) the even pixel is 0x3412 & 0xFFF =
  // 0x412 and the odd one is 0x5634 >> 4 = 0x563.
  if (bits == 12) {
    const size_t at = size_t(i / 2) * 3;
    return i % 2 == 0 ? littleEndian(row, at, 2) & 0xFFF : littleEndian(row, at + 1, 2) >> 4;
  }
  const int bytes = widthOf(bits) / 8;
  return littleEndian(row, size_t(i) * bytes, bytes);
}

inline void writePixel(std::vector<uint8_t>& row, int32_t bits, int32_t i, uint64_t v) {
  if (bits >= 1 && bits <= 8) {
    for (int b = 0; b < bits; ++b) setBit(row, uint64_t(i) * bits + b, (v >> (bits - 1 - b)) & 1);
    return;
  }
  if (bits == 12) {
    const size_t at = size_t(i / 2) * 3;
    // The middle byte belongs to both pixels of a pair, so each write keeps the other's four bits.
    // With an odd count, the spare half byte after the last pixel therefore keeps what the row
    // held before.
    if (i % 2 == 0) {
      putLittleEndian(row, at, 2, (littleEndian(row, at, 2) & 0xF000) | (v & 0xFFF));
    } else {
      putLittleEndian(row, at + 1, 2, (littleEndian(row, at + 1, 2) & 0x000F) | (v & 0xFFF) << 4);
    }
    return;
  }
  const int bytes = widthOf(bits) / 8;
  putLittleEndian(row, size_t(i) * bytes, bytes, v);
}

// The n bits of a grey pixel that count: shift the pixel right by shift, then apply mask.
struct Window {
  int32_t n;
  uint32_t mask;
  int32_t shift;
};
// lowBit < 0 means 0, highBit < 0 means depth - 1; at most maxBits top bits.
inline Window window(int32_t depth, int32_t maxBits, int32_t low, int32_t high) {
  if (low < 0) low = 0;
  if (high < 0) high = depth - 1;
  // When the window is wider than maxBits, the low bits are given up. Bits 0 to 9 with maxBits 8
  // give n = 8, mask 255 and shift 2.
  int32_t n = high - low + 1;
  if (n > maxBits) n = maxBits;
  return {n, (1u << n) - 1, high - n + 1};
}
// Must pass before window() is used on bits given by the caller, since window() itself accepts an
// empty range or one beyond the depth. Negative bounds are filled in the same way in both.
inline bool windowFits(int32_t depth, int32_t low, int32_t high) {
  if (low < 0) low = 0;
  if (high < 0) high = depth - 1;
  return low <= high && high < depth;
}

struct Rgb {
  uint32_t r, g, b;
};

// The model's result: false when the call is rejected (the row must then be
// untouched), else `row` converted.
inline bool convert(const Call& c, std::vector<uint8_t>& row) {
  if (c.count < 1) return false;
  // Grey flags passed in by the caller are discarded; only order 2 makes a side grey.
  uint32_t flags = c.flags & ~(kSrcGray | kDstGray);
  if (c.srcOrder == 2) flags |= kSrcGray;
  if (c.dstOrder == 2) flags |= kDstGray;
  if ((flags & kSrcWindow) && (flags & kDstWindow)) return false;
  if ((flags & kSrcWindow) && !(flags & kSrcGray)) return false;
  if ((flags & kDstWindow) && !(flags & kDstGray)) return false;
  if (c.srcBits == 12 && !(flags & kSrcGray)) return false;
  if (c.dstBits == 12 && !(flags & kDstGray)) return false;
  // A window over the whole depth is the same as none and is dropped. This comes after the flag
  // checks, so a whole-depth window without grey order, or with both flags set, is still refused.
  if ((flags & kSrcWindow) && c.lowBit <= 0 && (c.highBit == c.srcBits - 1 || c.highBit < 0)) flags &= ~kSrcWindow;
  if ((flags & kDstWindow) && c.lowBit <= 0 && (c.highBit == c.dstBits - 1 || c.highBit < 0)) flags &= ~kDstWindow;
  if (!isDepth(c.srcBits) || !isDepth(c.dstBits)) return false;

  const bool srcColor = c.srcBits >= 24 || (c.srcBits == 16 && c.srcOrder != 2);
  const bool srcWideGray = c.srcBits == 12 || (c.srcBits == 16 && c.srcOrder == 2);
  // Orders are checked only where they place channels. Indexed pixels and depth 0 have none, so
  // even order 3 passes for them.
  if (c.srcBits >= 24 && c.srcOrder != 0 && c.srcOrder != 1) return false;
  if (c.srcBits == 16 && (c.srcOrder < 0 || c.srcOrder > 2)) return false;
  if (c.dstBits >= 24 && c.dstOrder != 0 && c.dstOrder != 1) return false;
  if (c.dstBits == 16 && (c.dstOrder < 0 || c.dstOrder > 2)) return false;

  const bool dstIndex = c.dstBits >= 1 && c.dstBits <= 8;
  const bool dstGrayWide = c.dstBits == 12 || (c.dstBits == 16 && c.dstOrder == 2);
  const bool dst555 = c.dstBits == 16 && c.dstOrder != 2;
  const bool srcWin = flags & kSrcWindow, dstWin = flags & kDstWindow;
  // Windows that are empty or reach past the depth are refused.
  if (srcWideGray && srcWin && !windowFits(c.srcBits, c.lowBit, c.highBit)) return false;
  if (dstGrayWide && dstWin && !windowFits(c.dstBits, c.lowBit, c.highBit)) return false;

  std::vector<ColorEntry> srcDefault, dstDefault;
  const ColorEntry* srcPal = c.srcColors;
  // The vectors declared outside the branch own the default colours, which keeps the pointer valid
  // through the pixel loop.
  if (c.srcBits >= 1 && c.srcBits <= 8 && !srcPal) srcPal = (srcDefault = defaultColors(c.srcBits)).data();
  const ColorEntry* dstPal = c.dstColors;
  const uint32_t dstCount = dstIndex ? 1u << c.dstBits : 0;
  if (dstIndex && !dstPal) dstPal = (dstDefault = defaultColors(c.dstBits)).data();
  const Window dw = dstGrayWide ? (dstWin ? window(c.dstBits, c.dstBits, c.lowBit, c.highBit)
                                          : Window{c.dstBits, (1u << c.dstBits) - 1, 0})
                                : Window{};

  auto nearest = [&](uint32_t r, uint32_t g, uint32_t b) {
    return uint64_t(uint32_t(palNearest(dstPal, dstCount, r, g, b)) & (dstCount - 1));
  };
  auto level8 = [&](uint32_t L) -> uint64_t {
    // Up to 8 bits the top bits are kept; wider windows are scaled so that 255 reaches full range.
    // In 12 bits, 255 gives 4095 and 128 gives 128 * 4095 / 255 = 2055, rounded down.
    const uint32_t v = dw.n <= 8 ? L >> (8 - dw.n) : L * ((1u << dw.n) - 1) / 255;
    return uint64_t(v) << dw.shift;
  };
  auto level16 = [&](uint32_t L) -> uint64_t { return uint64_t(L >> (16 - dw.n)) << dw.shift; };
  // RGB555 and the 8/16-bit channel formats in the destination order.
  auto place = [&](uint32_t r, uint32_t g, uint32_t b, int unit) -> uint64_t {
    const uint32_t first = c.dstOrder == 1 ? b : r, last = c.dstOrder == 1 ? r : b;
    return uint64_t(first) | uint64_t(g) << unit | uint64_t(last) << (2 * unit);
  };
  // Any destination from a colour of 8-bit channels.
  auto fromRgb8 = [&](Rgb x) -> uint64_t {
    if (dstIndex) return nearest(x.r, x.g, x.b);
    if (c.dstBits == 0) return lum(x.r, x.g, x.b);
    if (dstGrayWide) return level8(lum(x.r, x.g, x.b));
    if (dst555) return place(x.r >> 3, x.g >> 3, x.b >> 3, 5);
    if (c.dstBits == 24 || c.dstBits == 32) return place(x.r, x.g, x.b, 8);
    // Multiplying by 257 repeats the byte in both halves of the 16-bit channel, so 255 becomes
    // 65535. At 64 bits the fourth channel is left 0.
    return place(x.r * 257, x.g * 257, x.b * 257, 16);
  };

  const std::vector<uint8_t> source = row;
  for (int32_t i = 0; i < c.count; ++i) {
    const uint64_t p = readPixel(source, c.srcBits, i);
    uint64_t out = 0;
    if (c.srcBits == 0) {
      const uint32_t L = uint32_t(p);
      if (c.dstBits == 0) out = L;
      else out = fromRgb8({L, L, L});
    } else if (c.srcBits <= 8) {
      const ColorEntry e = srcPal[p];
      if (dstIndex) {
        // When the source palette equals the start of the destination palette, reserved bytes
        // included, indexes are kept. A search could return a different index if a colour occurs
        // twice. The depth test comes first so that the comparison cannot run past the end of the
        // destination palette.
        const bool same = c.srcBits <= c.dstBits && std::equal(srcPal, srcPal + (1 << c.srcBits), dstPal,
                                                               [](const ColorEntry& a, const ColorEntry& b) {
                                                                 return std::memcmp(&a, &b, 4) == 0;
                                                               });
        out = same ? p : nearest(e.red, e.green, e.blue);
      } else {
        out = fromRgb8({e.red, e.green, e.blue});
      }
    } else if (srcColor) {
      Rgb x8, x16{};
      const bool bgr = c.srcOrder == 1;
      auto split = [&](int unit) {
        const uint64_t m = (1ull << unit) - 1;
        const uint32_t first = uint32_t(p & m), g = uint32_t(p >> unit & m), last = uint32_t(p >> 2 * unit & m);
        return bgr ? Rgb{last, g, first} : Rgb{first, g, last};
      };
      if (c.srcBits == 16) {
        const Rgb f = split(5);
        // The top bits are repeated at the bottom, so 31 becomes 255 and 16 becomes 128 | 4 = 132.
        auto widen = [](uint32_t v) { return (v << 3) | (v >> 2); };
        x8 = {widen(f.r), widen(f.g), widen(f.b)};
      } else if (c.srcBits <= 32) {
        x8 = split(8);
      } else {
        x16 = split(16);
        x8 = {x16.r >> 8, x16.g >> 8, x16.b >> 8};
      }
      const bool sameDepth = c.dstBits == c.srcBits && !(c.dstBits == 16 && c.dstOrder == 2);
      if (sameDepth) {
        const int unit = c.srcBits == 16 ? 5 : c.srcBits <= 32 ? 8 : 16;
        const uint64_t m = (1ull << unit) - 1;
        // Only the first and third channels trade places; whatever lies above them stays. In
        // RGB555, 0xFC01 becomes 0x841F, with bit 15 kept.
        out = c.srcOrder == c.dstOrder ? p : (p & ~(m | m << 2 * unit)) | (p & m) << 2 * unit | (p >> 2 * unit & m);
      } else if (c.srcBits >= 48 && dstGrayWide) {
        // Luminance is taken from the full 16-bit channels here, as going through x8 would lose
        // the low bytes before a 12- or 16-bit grey result.
        out = level16(lum(x16.r, x16.g, x16.b));
      } else if (c.srcBits >= 48 && (c.dstBits == 48 || c.dstBits == 64)) {
        out = place(x16.r, x16.g, x16.b, 16);
      } else {
        out = fromRgb8(x8);
      }
    } else {  // grey of 12 or 16 bits
      const ColorEntry* lut = (c.srcBits == 12 && dstGrayWide) ? nullptr : c.srcColors;
      int32_t W;
      // A lookup table is indexed with up to the full source depth. Without one, only as many top
      // bits are kept as the destination can use: 0xABCD going to GRAY8 has W = 8 and yields 0xAB.
      if (lut) W = c.srcBits;
      else if (c.dstBits == 48 || c.dstBits == 64 || (c.dstBits == 16 && c.dstOrder == 2)) W = 16;
      else if (c.dstBits == 12) W = 12;
      else W = 8;
      const Window sw = window(c.srcBits, W, srcWin ? c.lowBit : -1, srcWin ? c.highBit : -1);
      const uint32_t v = uint32_t(p >> sw.shift) & sw.mask;
      if (lut) {
        const ColorEntry e = lut[v];
        const uint32_t L = lum(e.red, e.green, e.blue);
        if (c.dstBits == 0) out = L;
        else if (c.dstBits == 12) out = L * 4095 / 255;
        else if (dstGrayWide) out = srcWin ? L * 257 : L << 8;
        else out = fromRgb8({e.red, e.green, e.blue});
      } else {
        // A window narrower than 8 bits is stretched, so 15 from a 4-bit window gives 15 * 255 /
        // 15 = 255.
        const uint32_t gray8 = sw.mask == 255 ? v : v * 255 / sw.mask;
        if (c.dstBits == 0) {
          out = gray8;
        } else if (dstIndex) {
          out = nearest(gray8, gray8, gray8);
        } else if (dstGrayWide && dstWin) {
          // Both window flags together were refused above, so no source window applies and the
          // whole pixel is used. 0xFFFF into a 10-bit window is 0xFFFF >> 6 = 0x3FF; a window
          // wider than the source is scaled up instead.
          const uint32_t whole = uint32_t(p);
          out = dw.n <= c.srcBits ? whole >> (c.srcBits - dw.n)
                                  : uint64_t(whole) * ((1u << dw.n) - 1) / ((1u << c.srcBits) - 1);
          out <<= dw.shift;
        } else if (c.dstBits == 12) {
          out = sw.mask >= 4095 ? v : v * 4095 / sw.mask;
        } else if (dstGrayWide) {
          out = uint64_t(v) * 65535 / sw.mask;
        } else if (dst555) {
          out = (v >> 3) | (v >> 3) << 5 | (v >> 3) << 10;
        } else if (c.dstBits == 24 || c.dstBits == 32) {
          out = v | v << 8 | v << 16;
        } else {
          const uint64_t s = uint64_t(v) * 65535 / sw.mask;
          out = s | s << 16 | s << 32;
        }
      }
    }
    writePixel(row, c.dstBits, i, out);
  }
  return true;
}

}  // namespace model

#endif
