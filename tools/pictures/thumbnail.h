// Small grey pictures of bilevel pages, for contact sheets and galleries.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace pntg::tool {

// The page reduced to width x height (at most its own size) by averaging:
// each thumbnail pixel is the share of white in the block of page pixels it
// covers, as a grey level of a grey canvas (see canvas.h).
Image thumbnailOf(const Image& page, int32_t width, int32_t height);

// Copies `picture` (a grey canvas) into `canvas` with its top left corner at
// (x, y), clipped to the canvas.
void paste(Image* canvas, const Image& picture, int32_t x, int32_t y);

}  // namespace pntg::tool
