// The colours of an image, as a palette to map other images to.
#pragma once

#include <string>
#include <vector>

#include "image/image.h"

namespace pntg::tool {

// The distinct colours of the image's pixels in the order they first appear
// (rows top to bottom), 16-bit channels taken at 8 bits. False with a message
// in *error when there are more than 256.
bool paletteOfImage(const Image& image, std::vector<PaletteColor>* palette, std::string* error);

}  // namespace pntg::tool
