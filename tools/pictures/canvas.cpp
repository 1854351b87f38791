// Drawing on grey canvases.
#include "pictures/canvas.h"

#include <algorithm>
#include <cstring>

#include "pictures/bitmap_font.h"

namespace pntg::tool {

// Draws filled rectangles, frames and bitmap-font text on 8-bit canvases whose palette maps each
// index to the same grey, so a pixel byte is its grey level. Frames and text are drawn through
// fillRect and so share its clipping at the canvas edges. drawText neither wraps nor shortens: a
// caller with limited room passes the text through fitText first.
Image makeCanvas(int32_t width, int32_t height, uint8_t gray) {
  Image canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.layout = PixelLayout::Indexed8;
  canvas.stride = static_cast<uint32_t>(width);
  for (int level = 0; level < 256; ++level) {
    auto v = static_cast<uint8_t>(level);
    canvas.palette.push_back({v, v, v});
  }
  canvas.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), gray);
  return canvas;
}

void fillRect(Image* canvas, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t gray) {
  int32_t left = std::max(x, 0), right = std::min(x + width, canvas->width);
  int32_t top = std::max(y, 0), bottom = std::min(y + height, canvas->height);
  // A negative width would turn into a huge size in memset; an empty height needs no test, as the
  // loop then does not run.
  if (left >= right) return;
  for (int32_t row = top; row < bottom; ++row) {
    std::memset(canvas->pixels.data() + static_cast<size_t>(row) * canvas->stride + left, gray,
                static_cast<size_t>(right - left));
  }
}

// The frame lies just outside the rectangle: for 10 x 5 at (20, 30) the top line covers x 19 to 30
// at y 29, the bottom one y 35.
void frameRect(Image* canvas, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t gray) {
  fillRect(canvas, x - 1, y - 1, width + 2, 1, gray);
  fillRect(canvas, x - 1, y + height, width + 2, 1, gray);
  fillRect(canvas, x - 1, y, 1, height, gray);
  fillRect(canvas, x + width, y, 1, height, gray);
}

int32_t textWidth(const std::string& text, int32_t scale) {
  // The last cell's spacing column is not part of the text.
  return text.empty() ? 0 : (static_cast<int32_t>(text.size()) * kCellWidth - 1) * scale;
}

// At scale 1 "abcdef" is 35 pixels wide; in 30 it becomes "ab..." (29), and in 20 nothing, since
// the dots never stand alone.
std::string fitText(const std::string& text, int32_t width, int32_t scale) {
  if (textWidth(text, scale) <= width) return text;
  std::string cut = text;
  while (!cut.empty() && textWidth(cut + "...", scale) > width) cut.pop_back();
  return cut.empty() ? "" : cut + "...";
}

void drawText(Image* canvas, int32_t x, int32_t y, const std::string& text, uint8_t gray, int32_t scale) {
  for (char c : text) {
    const uint8_t* rows = glyphRows(c);
    for (int32_t row = 0; row < kGlyphHeight; ++row) {
      for (int32_t column = 0; column < kGlyphWidth; ++column) {
        // Column 0 tests bit 4, the leftmost pixel; each set bit becomes a square of scale x scale
        // pixels.
        if (rows[row] >> (kGlyphWidth - 1 - column) & 1) {
          fillRect(canvas, x + column * scale, y + row * scale, scale, scale, gray);
        }
      }
    }
    x += kCellWidth * scale;
  }
}

}  // namespace pntg::tool
