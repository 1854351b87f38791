// Drawing on grey images for the pictures the tool makes itself (pattern
// sheets, contact sheets): filled rectangles, frames and labels in the
// tool's bitmap font. Everything is clipped to the image.
#pragma once

#include <cstdint>
#include <string>

#include "image/image.h"

namespace pntg::tool {

constexpr uint8_t kInk = 0, kPaper = 255;

// A grey image of the given size, every pixel `grey`: indexed, each index
// the grey level of its palette entry, so that every writer takes it.
Image makeCanvas(int32_t width, int32_t height, uint8_t gray = kPaper);

void fillRect(Image* canvas, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t gray);
// A one-pixel frame just outside the rectangle.
void frameRect(Image* canvas, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t gray);

// Width in pixels of a text at `scale` (each font pixel scale x scale).
int32_t textWidth(const std::string& text, int32_t scale = 1);
// The longest start of `text` that fits `width` pixels, ending in "..." when
// it had to be cut.
std::string fitText(const std::string& text, int32_t width, int32_t scale = 1);
// Draws the text with its top left corner at (x, y).
void drawText(Image* canvas, int32_t x, int32_t y, const std::string& text, uint8_t gray, int32_t scale = 1);

}  // namespace pntg::tool
