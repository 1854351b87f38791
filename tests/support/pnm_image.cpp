#include "support/pnm_image.h"

#include <cctype>

#include "support/samples.h"

namespace pntgtest {

using Bytes = std::vector<uint8_t>;

void writePnm(const std::string& path, int width, int height, bool color, Rgb (*pixel)(int x, int y)) {
  std::string header = std::string(color ? "P6" : "P5") + "\n" + std::to_string(width) + " " +
                       std::to_string(height) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb p = pixel(x, y);
      if (color) bytes.insert(bytes.end(), {p.r, p.g, p.b});
      else bytes.push_back(p.r);
    }
  }
  pntgtest::writeFile(path, bytes);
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
  if (kind != '4') number();
  ++at;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (kind == '4') {
        const bool black = (b[at + size_t(y) * size_t((p.width + 7) / 8) + size_t(x / 8)] >> (7 - x % 8)) & 1;
        p.pixels.push_back(black ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
      } else if (kind == '5') {
        const uint8_t v = b[at++];
        p.pixels.push_back({v, v, v});
      } else {
        p.pixels.push_back({b[at], b[at + 1], b[at + 2]});
        at += 3;
      }
    }
  }
  return p;
}

}  // namespace pntgtest
