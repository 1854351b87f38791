/*
 * Writes raw P5 and P6 images from a pixel function, and reads raw P4, P5 and P6 files back as
 * 8-bit colours. The reader parses the header, checks once that enough bytes follow, then unpacks
 * the pixels row by row. Input it can't take gives a Picture without pixels.
 */
#include "support/pnm_image.h"

#include <cctype>

#include "support/samples.h"

namespace pntg::test {

using Bytes = std::vector<uint8_t>;

void writePnm(const std::string& path, int width, int height, bool color, Rgb (*pixel)(int x, int y)) {
  std::string header =
      std::string(color ? "P6" : "P5") + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb p = pixel(x, y);
      if (color) bytes.insert(bytes.end(), {p.r, p.g, p.b});
      else bytes.push_back(p.r);
    }
  }
  pntg::test::writeFile(path, bytes);
}

Picture readPnm(const Bytes& b) {
  Picture p;
  if (b.size() < 2 || b[0] != 'P' || b[1] < '4' || b[1] > '6') return p;
  const char kind = char(b[1]);
  size_t at = 2;
  auto number = [&] {
    while (at < b.size() && std::isspace(b[at])) ++at;
    int v = 0;
    while (at < b.size() && std::isdigit(b[at])) v = v * 10 + (b[at++] - '0');
    return v;
  };
  p.width = number();
  p.height = number();
  p.maxval = kind == '4' ? 1 : number();
  // Just one byte separates the header from the samples: a first sample of 10 or 32 would look
  // like white space if more were skipped.
  ++at;
  // P4 rows are padded to whole bytes: a width of 10 takes 2 bytes a row.
  const size_t bytes = kind == '4'
                           ? size_t(p.height) * size_t((p.width + 7) / 8)
                           : size_t(p.width) * size_t(p.height) * (kind == '6' ? 3 : 1) * (p.maxval > 255 ? 2 : 1);
  if (at + bytes > b.size()) return Picture();
  // Samples above 255 take two bytes, the high one first; the colour keeps it.
  auto sample = [&] {
    const uint8_t v = b[at];
    at += p.maxval > 255 ? 2 : 1;
    return v;
  };
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (kind == '4') {
        // The leftmost pixel is the top bit: x = 10 is bit 5 of the row's second byte.
        const bool black = (b[at + size_t(y) * size_t((p.width + 7) / 8) + size_t(x / 8)] >> (7 - x % 8)) & 1;
        p.pixels.push_back(black ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
      } else if (kind == '5') {
        const uint8_t v = sample();
        p.pixels.push_back({v, v, v});
      } else {
        const uint8_t r = sample(), g = sample(), bl = sample();
        p.pixels.push_back({r, g, bl});
      }
    }
  }
  return p;
}

}  // namespace pntg::test
