// Writing a finished image to its output file, whole or not at all.
#pragma once

#include <string>

#include "cli/report.h"
#include "formats/image_write.h"

namespace pntg::tool {

// Writes `image` to `target` ("-": standard output) through a temporary
// file that is renamed only once the image is written.
Outcome writeImageFile(const Image& image, const std::string& target, ImageFormat format,
                       const WriteOptions& write = {});

// The format an output name asks for by its extension, checked against the
// kinds of file its extension names; null with the problem in *problem.
const ImageFormatInfo* outputImageFormat(const std::string& target, std::string* problem);

}  // namespace pntg::tool
