// The tool's own bitmap font for labels: 5 x 7 glyphs of printable ASCII in
// cells of 6 x 8 pixels (a column and a row of space on the right and below).
#pragma once

#include <cstdint>

namespace pntg::tool {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kCellWidth = kGlyphWidth + 1;
constexpr int kCellHeight = kGlyphHeight + 1;

// The glyph of a character: 7 rows, top first, bit 4 the leftmost pixel.
// Characters outside printable ASCII get the glyph of '?'.
const uint8_t* glyphRows(char c);

}  // namespace pntg::tool
