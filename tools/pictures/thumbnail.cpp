// Thumbnails of bilevel pages by block averages.
//
// The black pixels under each thumbnail column are counted eight columns at
// a time: every page byte adds its eight bits as eight one-byte counters of
// a 64-bit word (kSpread), so one addition counts a byte's column of a row.
// A block is at most 255 rows high, so no counter overflows.
#include "pictures/thumbnail.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "pictures/canvas.h"

namespace pntg::tool {
namespace {

using SpreadTable = std::array<uint64_t, 256>;

// Byte b as eight counters, the leftmost pixel (bit 7) in the lowest byte.
constexpr SpreadTable buildSpread() {
  SpreadTable table{};
  for (int b = 0; b < 256; ++b) {
    uint64_t word = 0;
    for (int bit = 0; bit < 8; ++bit) word |= uint64_t(b >> (7 - bit) & 1) << (8 * bit);
    table[size_t(b)] = word;
  }
  return table;
}

constexpr SpreadTable kSpread = buildSpread();

// The first page pixel of thumbnail pixel i of n across `size` pixels.
int32_t blockStart(int32_t i, int32_t n, int32_t size) { return int32_t(int64_t(i) * size / n); }

}  // namespace

Image thumbnailOf(const Image& page, int32_t width, int32_t height) {
  width = std::clamp(width, 1, page.width);
  height = std::clamp(height, (page.height + 254) / 255, page.height);  // blocks of at most 255 rows
  Image thumb = makeCanvas(width, height);
  const int32_t rowBytes = (page.width + 7) / 8;
  std::vector<uint64_t> counts(static_cast<size_t>(rowBytes));
  std::vector<uint8_t> columns(static_cast<size_t>(rowBytes) * 8);
  // Where each thumbnail column's block starts, worked out once for every
  // row of blocks (a 64-bit division is a call in this 32-bit program).
  std::vector<int32_t> columnStarts(static_cast<size_t>(width) + 1);
  for (int32_t tx = 0; tx <= width; ++tx) columnStarts[size_t(tx)] = blockStart(tx, width, page.width);
  for (int32_t ty = 0; ty < height; ++ty) {
    const int32_t y0 = blockStart(ty, height, page.height), y1 = blockStart(ty + 1, height, page.height);
    std::fill(counts.begin(), counts.end(), 0);
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* row = page.pixels.data() + size_t(y) * page.stride;
      for (int32_t b = 0; b < rowBytes; ++b) counts[size_t(b)] += kSpread[row[b]];
    }
    std::memcpy(columns.data(), counts.data(), columns.size());  // little-endian: column 8b + i is byte i
    uint8_t* out = thumb.pixels.data() + size_t(ty) * thumb.stride;
    for (int32_t tx = 0; tx < width; ++tx) {
      const int32_t x0 = columnStarts[size_t(tx)], x1 = columnStarts[size_t(tx) + 1];
      uint32_t black = 0;
      for (int32_t x = x0; x < x1; ++x) black += columns[size_t(x)];
      const uint32_t area = uint32_t(x1 - x0) * uint32_t(y1 - y0);
      out[tx] = uint8_t(255 - (black * 255 + area / 2) / area);
    }
  }
  return thumb;
}

void paste(Image* canvas, const Image& picture, int32_t x, int32_t y) {
  for (int32_t row = 0; row < picture.height; ++row) {
    const int32_t cy = y + row;
    if (cy < 0 || cy >= canvas->height) continue;
    const int32_t left = std::max(0, -x), right = std::min(picture.width, canvas->width - x);
    if (left >= right) continue;
    std::memcpy(canvas->pixels.data() + size_t(cy) * canvas->stride + x + left,
                picture.pixels.data() + size_t(row) * picture.stride + left, size_t(right - left));
  }
}

}  // namespace pntg::tool
