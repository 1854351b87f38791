#include "imaging/line_art.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace pntg::tool {
namespace {

// Counted over every 2 x 2 window of neighbouring pixels:
//   mixed    the window holds both colours (an edge, a stroke, a dot);
//   checker  the window is a checkerboard, 10/01 or 01/10: a step of dither
//            or of a grey pattern, rare on the edges of strokes.
// Line art and text give under one checkerboard in a hundred mixed windows;
// dithered art gives one in ten to one in two (0.09 for a shaded portrait,
// 0.58 for a dithered photograph). The threshold lies between.
constexpr uint64_t kCheckersPerMixedLimit = 20;  // line art: checker * 20 < mixed

struct WindowCounts {
  uint64_t mixed = 0;
  uint64_t checker = 0;
};

// Big-endian 32-bit word `i` of a packed row (pixels most significant first),
// so that shifting by one moves to the next pixel across word boundaries.
uint32_t wordAt(const std::vector<uint8_t>& row, size_t i) {
  return uint32_t{row[4 * i]} << 24 | uint32_t{row[4 * i + 1]} << 16 | uint32_t{row[4 * i + 2]} << 8 | row[4 * i + 3];
}

// Adds the windows between rows `top` and `bottom` to `counts`: one window
// for each pixel but the last of a row of `width` pixels.
void countWindows(const std::vector<uint8_t>& top, const std::vector<uint8_t>& bottom, uint32_t width,
                  WindowCounts* counts) {
  const size_t words = (width + 31) / 32;
  for (size_t i = 0; i < words; ++i) {
    // Bit k of a word stands for pixel x; "next" holds pixel x + 1 there.
    uint32_t a = wordAt(top, i), b = wordAt(bottom, i);
    uint32_t nextA = a << 1, nextB = b << 1;
    if (i + 1 < words) {
      nextA |= wordAt(top, i + 1) >> 31;
      nextB |= wordAt(bottom, i + 1) >> 31;
    }
    // Windows at pixels 0 .. width - 2 only.
    uint32_t valid = ~0u;
    uint32_t lastPixel = uint32_t(width - 1 - 32 * i);  // index in this word of the row's last pixel
    if (lastPixel < 32) valid = lastPixel == 0 ? 0 : ~0u << (32 - lastPixel);
    uint32_t same = ~(a ^ nextA) & ~(a ^ b) & ~(a ^ nextB);
    uint32_t checker = (a ^ nextA) & ~(a ^ nextB) & (a ^ b);
    counts->mixed += static_cast<uint32_t>(std::popcount(~same & valid));
    counts->checker += static_cast<uint32_t>(std::popcount(checker & valid));
  }
}

}  // namespace

bool isLineArt(BitmapDesc* bitmap) {
  if (bitmap->bitsPerPixel != 1 || bitmap->width < 2 || bitmap->height < 2) return true;
  const auto width = static_cast<uint32_t>(bitmap->width);
  // Room for what bmpGetRow writes and for the whole words countWindows reads.
  const size_t rowBytes = std::max<size_t>(size_t(bitmap->bytesPerLine), (width + 31) / 32 * 4);
  std::vector<uint8_t> top(rowBytes), bottom(rowBytes);
  pntg::LockGuard lock(bitmap);
  if (bmpGetRow(bitmap, top.data(), 0, bitmap->bytesPerLine) < 0) return true;
  WindowCounts counts;
  for (int32_t y = 1; y < bitmap->height; ++y) {
    if (bmpGetRow(bitmap, bottom.data(), y, bitmap->bytesPerLine) < 0) return true;
    countWindows(top, bottom, width, &counts);
    top.swap(bottom);
  }
  return counts.checker * kCheckersPerMixedLimit < counts.mixed || counts.mixed == 0;
}

}  // namespace pntg::tool
