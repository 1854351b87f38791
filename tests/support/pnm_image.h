// Raw netpbm images for tool tests: written from a pixel function, read back
// as colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pntg::test {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A raw PPM (P6) or PGM (P5, the red value) image of width x height.
void writePnm(const std::string& path, int width, int height, bool color, Rgb (*pixel)(int x, int y));

// The pixels of a raw PBM, PGM or PPM file as colours; empty when it is none.
struct Picture {
  int width = 0, height = 0;
  int maxval = 0;  // 1 for PBM; above 255 samples are 16 bits, of which the colours keep the high byte
  std::vector<Rgb> pixels;
  const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Picture readPnm(const std::vector<uint8_t>& bytes);

}  // namespace pntg::test
