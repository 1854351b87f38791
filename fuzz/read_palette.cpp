// Fuzz target of dither's palette file: any image file, read, then taken as
// a palette of at most 256 colours.
#include "fuzz/tool_input.h"
#include "image/image_palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pntg::fuzz::readEachWay(data, size, [](const pntg::tool::Image& image) {
    std::vector<pntg::tool::PaletteColor> palette;
    std::string error;
    bool made = pntg::tool::paletteOfImage(image, &palette, &error);
    if (made ? palette.empty() || palette.size() > 256 : error.empty()) std::abort();
  });
  return 0;
}
