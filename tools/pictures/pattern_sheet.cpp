// Swatches of MacPaint fill patterns.
#include "pictures/pattern_sheet.h"

#include "pictures/canvas.h"
#include "pntg/macpaint.h"

namespace pntg::tool {
namespace {

// The sheet: a title line, then rows of kColumns swatches, each framed and
// numbered below.
constexpr int32_t kColumns = 10;
constexpr int32_t kPatternScale = 2;  // screen pixels a pattern pixel
constexpr int32_t kSwatch = 64;       // 4 x 4 tiles of a pattern at that scale
constexpr int32_t kMargin = 12;
constexpr int32_t kTitleHeight = 16;
constexpr int32_t kGapX = 16;     // between frames
constexpr int32_t kLabelGap = 4;  // from frame to number
constexpr int32_t kGapY = 10;     // from number to the next row's frame
constexpr int32_t kPitchX = kSwatch + 2 + kGapX;
constexpr int32_t kPitchY = kSwatch + 2 + kLabelGap + 8 + kGapY;
constexpr int32_t kRows = (MACPAINT_PATTERN_COUNT + kColumns - 1) / kColumns;

}  // namespace

Image patternSheet(const std::string& title, const uint8_t* patterns) {
  Image sheet = makeCanvas(2 * kMargin + kColumns * kPitchX - kGapX, kMargin + kTitleHeight + kRows * kPitchY);
  drawText(&sheet, kMargin, kMargin / 2, fitText(title, sheet.width - 2 * kMargin), kInk);
  for (int32_t p = 0; p < MACPAINT_PATTERN_COUNT; ++p) {
    const uint8_t* pattern = patterns + p * MACPAINT_PATTERN_BYTES;
    int32_t x = kMargin + 1 + p % kColumns * kPitchX;
    int32_t y = kMargin + kTitleHeight + 1 + p / kColumns * kPitchY;
    for (int32_t row = 0; row < kSwatch; ++row) {
      uint8_t bits = pattern[row / kPatternScale % 8];
      uint8_t* out = sheet.pixels.data() + static_cast<size_t>(y + row) * sheet.stride + x;
      for (int32_t column = 0; column < kSwatch; ++column) {
        out[column] = bits >> (7 - column / kPatternScale % 8) & 1 ? kInk : kPaper;
      }
    }
    frameRect(&sheet, x, y, kSwatch, kSwatch, kInk);
    std::string number = std::to_string(p + 1);
    drawText(&sheet, x + (kSwatch - textWidth(number)) / 2, y + kSwatch + 1 + kLabelGap, number, kInk);
  }
  return sheet;
}

}  // namespace pntg::tool
