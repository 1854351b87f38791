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
    v = (v - 0.5) * (1.0 + tone.contrast / 100.0) + 0.5;
    v = std::clamp(v + tone.brightness / 100.0, 0.0, 1.0);
    if (tone.linear) v = srgbToLinear(v);
    table[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(v * 255.0));
  }
  return table;
}

void addToneOptions(std::vector<Option>* options, Tone* tone) {
  options->push_back({nullptr, 0, nullptr, "tone, applied before dithering:"});
  options->push_back({"linear", 0, nullptr,
                      "dither in linear light, as the dots add up to the eye (mid-greys come out darker and "
                      "truer than when the coded values are dithered)",
                      [tone](const std::string&) {
                        tone->linear = true;
                        return std::string();
                      }});
  options->push_back({"gamma", 0, "G", "gamma correction, 0.1 to 10: values above 1 lighten the mid-tones",
                      [tone](const std::string& v) { return parseNumberOption("gamma", v, 0.1, 10, &tone->gamma); }});
  options->push_back({"brightness", 0, "B", "-100 to 100: adds B per cent of white", [tone](const std::string& v) {
                        return parseNumberOption("brightness", v, -100, 100, &tone->brightness);
                      }});
  options->push_back(
      {"contrast", 0, "C",
       "-100 to 100: above 0 steepens the tones about mid-grey by C per cent, below 0 flattens them",
       [tone](const std::string& v) { return parseNumberOption("contrast", v, -100, 100, &tone->contrast); }});
}

}  // namespace pntg::tool
