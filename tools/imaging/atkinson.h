// Atkinson dithering, the error diffusion of the original Macintosh
// software that gives MacPaint art its look: of a pixel's error, 1/8 goes to
// each of six neighbours and the last 1/4 is dropped, which keeps highlights
// and shadows clean at the cost of some tone.
//
//          x   1   1
//      1   1   1
//          1          (each 1/8)
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/dither_method.h"

namespace pntg::tool {

class AtkinsonDitherer : public ToolDitherer {
 public:
  void start(int32_t width, int32_t channels, const std::vector<ColorEntry>& palette, int32_t indexBits) override;
  void row(const uint8_t* in, uint8_t* out) override;

 private:
  int32_t nearest(const int32_t* value) const;

  int32_t width_ = 0, channels_ = 1, indexBits_ = 1;
  std::vector<ColorEntry> palette_;
  // Errors carried to this row and the two below, per channel, with one
  // pixel of room on either side.
  std::vector<int32_t> errors_[3];
};

}  // namespace pntg::tool
