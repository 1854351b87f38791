// Tone adjustments applied to an image's values before it is dithered:
// --gamma, --contrast and --brightness change the picture; --linear makes
// the dithering work in linear light, as the eye adds up dots, instead of
// on the sRGB-coded values (which makes mid-greys come out too light).
#pragma once

#include <array>
#include <cstdint>

namespace pntg::tool {

struct Tone {
  double gamma = 1.0;       // out = in^(1/gamma): above 1 lightens mid-tones
  double contrast = 0.0;    // percent, -100..100: slope 1 + contrast/100 about mid-grey
  double brightness = 0.0;  // percent, -100..100: added as that share of white
  bool linear = false;      // dither in linear light

  bool adjusts() const { return gamma != 1.0 || contrast != 0.0 || brightness != 0.0; }
  bool active() const { return adjusts() || linear; }
};

using ToneTable = std::array<uint8_t, 256>;

// What each 8-bit value becomes: gamma, then contrast, then brightness,
// clamped, then (with --linear) converted from sRGB to linear light.
ToneTable toneTable(const Tone& tone);

// A value from sRGB coding to linear light, both 0..1.
double srgbToLinear(double v);

}  // namespace pntg::tool
