// Reading input images: netpbm (PBM, PGM, PPM, plain and raw, up to 16 bits
// a sample) and PNG (every colour type and bit depth). The image keeps its
// own kind: black-and-white stays bilevel, grey stays grey, palettes stay
// indexed, colour keeps 8 or 16 bits a channel. Transparency is composed on
// white, so what is transparent prints as paper.
#pragma once

#include <string>

#include "tools/image_write.h"

namespace pntgtool {

// Reads the image in `path`, telling the format by its first bytes. False
// with a message in *error for a file that cannot be read, is of no format
// read here, is damaged or truncated, or has no pixels.
bool readImage(const std::string& path, Image* image, std::string* error);

// Reads an input that is to be converted into `target`: as readImage, and
// first refuses an input that is missing, a folder or empty, or that the
// output would overwrite.
bool readInputImage(const std::string& input, const std::string& target, Image* image, std::string* error);

// The bytes the pixels of the image in `path` will take once read, from
// its header alone; 0 when the header cannot be read.
uint64_t imageBytes(const std::string& path);

}  // namespace pntgtool
