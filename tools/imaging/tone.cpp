// Tone tables and their options.
#include "imaging/tone.h"

#include <algorithm>
#include <cmath>

namespace pntg::tool {

double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

ToneTable toneTable(const Tone& tone) {
  ToneTable table{};
  for (int i = 0; i < 256; ++i) {
    double v = std::pow(i / 255.0, 1.0 / tone.gamma);
    // At contrast 100 the slope is 2: 0.75 becomes 1.0 and 0.25 becomes 0.
    v = (v - 0.5) * (1.0 + tone.contrast / 100.0) + 0.5;
    // Clamping comes before srgbToLinear and the cast, so that the rounded value fits a byte.
    v = std::clamp(v + tone.brightness / 100.0, 0.0, 1.0);
    if (tone.linear) v = srgbToLinear(v);
    table[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(v * 255.0));
  }
  return table;
}

}  // namespace pntg::tool
