// The 38 fill patterns of a MacPaint header drawn as numbered swatches, for
// pntg patterns and the gallery's picture pages.
//
// The header stores them behind its version word: 38 patterns of 8 bytes,
// each byte one row of 8 pixels, most significant bit leftmost, 1 = black.
#pragma once

#include <string>

#include "image/image.h"

namespace pntg::tool {

// A grey canvas titled `title`: each 8 x 8 pattern tiled over 64 x 64
// pixels, every pattern pixel drawn 2 x 2, in rows of 10, framed and
// numbered 1 to 38 in the order the header holds them.
Image patternSheet(const std::string& title, const uint8_t* patterns);

}  // namespace pntg::tool
