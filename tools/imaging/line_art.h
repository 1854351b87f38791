// Whether a black-and-white picture is line art (lines, text, solid shapes)
// or shaded with dither and fill patterns, which decides how it is reduced.
#pragma once

#include "pntg/bitmap_desc.h"

namespace pntg::tool {

// True when `bitmap` (1 bit a pixel, allocated) draws its tones with few
// checkerboard steps: lines and text, whose thin black strokes the
// favour-black resize keeps. Dithered photographs and MacPaint's grey fill
// patterns are built of checkerboards, which favour-black would turn solid
// black; they keep their tone when averaged and dithered again. A picture
// whose rows cannot be read counts as line art.
bool isLineArt(BitmapDesc* bitmap);

}  // namespace pntg::tool
