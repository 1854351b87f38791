// A black-and-white picture as terminal output:
//   braille  Unicode braille patterns (U+2800 to U+28FF), a character cell
//            for 2 x 4 pixels, a raised dot for each inked pixel
//   blocks   half blocks (U+2580 upper, U+2584 lower, U+2588 full, space),
//            a character cell for 1 x 2 pixels, for fonts without braille
//   sixel    DEC sixel graphics: the pixels themselves, in white and black,
//            for terminals that show them
// Terminal cells are about twice as tall as wide, so a cell of 2 x 4 or
// 1 x 2 pixels keeps the picture's proportions.
#pragma once

#include <string>

#include "image/image.h"

namespace pntg::tool {

// Ink is what the character drawing paints in the terminal's text colour:
// black pixels on a dark-on-light terminal, white ones with `invert` (for
// light-on-dark terminals). Outside the picture there is no ink. Every row
// of cells ends with a newline.
std::string brailleText(const Image& picture, bool invert);
std::string blockText(const Image& picture, bool invert);

// A sixel image of exactly the picture's pixels: white and black, swapped
// with `invert`, whatever the terminal's colours. Ends with the string
// terminator and a newline.
std::string sixelImage(const Image& picture, bool invert);

}  // namespace pntg::tool
