// The font of contact-sheet labels: any UTF-8 name drawn in a real font,
// DejaVu Sans Mono or the monospace font fontconfig prefers, rendered by
// FreeType with grey edges; a character the font lacks comes from the next
// font fontconfig offers that has it. FreeType and fontconfig are loaded
// only when a label is drawn (dlopen), so no other command pays for them;
// where they or a font are missing, the tool's bitmap font draws the label
// ('?' for what it lacks).
#pragma once

#include <cstdint>
#include <string>

#include "image/image.h"

namespace pntg::tool {

// The height of a label line in pixels, for either font.
constexpr int32_t kLabelLineHeight = 12;

// The longest start of `text` (UTF-8) whose label fits `width` pixels,
// ending in "..." when it had to be cut.
std::string fitLabel(const std::string& text, int32_t width);

// Draws the label with the top of its line at (x, y), in `gray` on the
// canvas (a grey canvas, see canvas.h), clipped to it.
void drawLabel(Image* canvas, int32_t x, int32_t y, const std::string& text, uint8_t gray);

}  // namespace pntg::tool
