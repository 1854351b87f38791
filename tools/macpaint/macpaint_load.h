// Reading a MacPaint file through the module's fltLoad, as its host: the
// rows the row callback receives become a bilevel image (1 = black).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "cli/report.h"
#include "image/image.h"
#include "macpaint/module.h"

namespace pntg::tool {

// Decodes the MacPaint file at `path` into *image. The outcome names why a
// file cannot be read or is not a MacPaint file. With `salvage`, a file the
// module refuses for its packed rows is recovered as far as its data goes
// (a salvaged outcome: ok, with the warning).
Outcome decodeMacPaint(const Module& module, const std::string& path, Image* image, bool salvage = false);
// As decodeMacPaint, for a file's bytes in memory.
Outcome decodeMacPaintBytes(const Module& module, std::span<const uint8_t> bytes, Image* image, bool salvage = false);

}  // namespace pntg::tool
