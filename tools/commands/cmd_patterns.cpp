// pntg patterns FILE OUT.png: the 38 fill patterns a MacPaint header
// carries, drawn as numbered swatches.
//
// The header stores them behind its version word: 38 patterns of 8 bytes,
// each byte one row of 8 pixels, most significant bit leftmost, 1 = black.
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/report.h"
#include "formats/image_file.h"
#include "io/output_file.h"
#include "macpaint/salvage.h"
#include "pictures/canvas.h"
#include "pntg/macpaint.h"

namespace pntg::tool {
namespace {

// The sheet: a title line, then rows of kColumns swatches, each framed and
// numbered below.
constexpr int32_t kColumns = 10;
constexpr int32_t kPatternScale = 2;  // screen pixels a pattern pixel
// A pattern is 8 pixels wide and drawn at scale 2, so one tile covers 16 screen pixels and 64
// holds four. Keep this a multiple of 16, or the last tile is cut.
constexpr int32_t kSwatch = 64;       // 4 x 4 tiles of a pattern at that scale
constexpr int32_t kMargin = 12;
constexpr int32_t kTitleHeight = 16;
constexpr int32_t kGapX = 16;     // between frames
constexpr int32_t kLabelGap = 4;  // from frame to number
constexpr int32_t kGapY = 10;     // from number to the next row's frame
// The 2 is one frame pixel on each side of the swatch: 64 + 2 + 16 = 82 from one swatch to the
// next.
constexpr int32_t kPitchX = kSwatch + 2 + kGapX;
// The 8 is the height kept for the number: 64 + 2 + 4 + 8 + 10 = 88 a row.
constexpr int32_t kPitchY = kSwatch + 2 + kLabelGap + 8 + kGapY;
// Rounded up so that a part-filled last row counts: (38 + 9) / 10 = 4 rows, the last with 8
// swatches.
constexpr int32_t kRows = (MACPAINT_PATTERN_COUNT + kColumns - 1) / kColumns;

CommandLine commandLine() {
  return {"patterns",
          {"FILE OUT"},
          "Draws the 38 fill patterns a MacPaint file carries in its header as numbered swatches: each 8 x 8 "
          "pattern tiled over 64 x 64 pixels, every pattern pixel drawn 2 x 2, in rows of 10, numbered 1 to "
          "38 in the order the header holds them. OUT is a PNG (or .pgm, .pnm) file, '-' standard output as "
          "PGM. FILE '-' is standard input.",
          {},
          "Files without patterns (an all-zero pattern area, as in every version-0 file) are named, and no "
          "sheet is written.\n"
          "Exit status: 0 when the sheet was written, 1 when FILE is not a MacPaint file or has no patterns, "
          "2 on bad usage."};
}

// Reads 38 x 8 = 304 bytes from `patterns` without a length to check against, so the caller must
// have made sure they are there.
Image drawSheet(const std::string& title, const uint8_t* patterns) {
  // The gap after the last column is taken off, as the right margin replaces it: 24 + 820 - 16 =
  // 828 wide. The last row keeps its gap as the bottom margin: 28 + 352 = 380 high.
  Image sheet = makeCanvas(2 * kMargin + kColumns * kPitchX - kGapX, kMargin + kTitleHeight + kRows * kPitchY);
  drawText(&sheet, kMargin, kMargin / 2, fitText(title, sheet.width - 2 * kMargin), kInk);
  for (int32_t p = 0; p < MACPAINT_PATTERN_COUNT; ++p) {
    const uint8_t* pattern = patterns + p * MACPAINT_PATTERN_BYTES;
    // The extra 1 leaves room for the frame's left side, as it does for the top in y. Pattern 12
    // (p = 11) is at column 1, row 1: x = 95, y = 117.
    int32_t x = kMargin + 1 + p % kColumns * kPitchX;
    int32_t y = kMargin + kTitleHeight + 1 + p / kColumns * kPitchY;
    for (int32_t row = 0; row < kSwatch; ++row) {
      // Halving the row doubles each pattern row, and the remainder repeats the tile: rows 16 and
      // 17 both read byte 0 again.
      uint8_t bits = pattern[row / kPatternScale % 8];
      uint8_t* out = sheet.pixels.data() + static_cast<size_t>(y + row) * sheet.stride + x;
      for (int32_t column = 0; column < kSwatch; ++column) {
        // Bit 7 is the leftmost pixel: columns 4 and 5 show pattern pixel 2, which is bit 5.
        out[column] = bits >> (7 - column / kPatternScale % 8) & 1 ? kInk : kPaper;
      }
    }
    frameRect(&sheet, x, y, kSwatch, kSwatch, kInk);
    std::string number = std::to_string(p + 1);
    drawText(&sheet, x + (kSwatch - textWidth(number)) / 2, y + kSwatch + 1 + kLabelGap, number, kInk);
  }
  return sheet;
}

}  // namespace

// Mistakes in the arguments are refused before the input is read, and the sheet is drawn only once
// the header is known to hold patterns.
int cmdPatterns(const Args& args) {
  std::vector<std::string> files;
  if (auto exit = parseCommandLine(commandLine(), args, &files)) return *exit;
  if (files.size() != 2) return reportUsage("patterns", "give one MacPaint file and one output file");
  const std::string &input = files[0], &target = files[1];
  std::string problem;
  const FileFormat* format = outputFormat(target, {nullptr, false}, &problem);
  // Asked only when a format was found, so that the reason outputFormat gave is not overwritten.
  if (format) problem = terminalOutputProblem(target);
  if (!problem.empty()) return reportUsage("patterns", problem);

  problem = inputProblem(input);
  std::vector<uint8_t> bytes;
  if (problem.empty()) readMacPaintBytes(input, &bytes, &problem);
  if (!problem.empty()) {
    reportError(input, problem);
    return 1;
  }
  int32_t offset = macpaintImageOffset(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // A MacBinary wrapper puts its own header before the MacPaint one, which moves the patterns back
  // by that much.
  size_t header = offset == MACPAINT_MACBINARY_DATA_OFFSET ? MACBINARY_HEADER_BYTES : 0;
  size_t patternsEnd = header + MACPAINT_PATTERN_OFFSET + MACPAINT_PATTERN_COUNT * MACPAINT_PATTERN_BYTES;
  // This must come before the pointer below is used: past it, all 304 pattern bytes lie inside
  // `bytes`.
  if (offset == 0 || bytes.size() < patternsEnd) {
    reportError(input, offset == 0 ? "not a MacPaint file" : "truncated: the file ends inside its header");
    return 1;
  }
  const uint8_t* patterns = bytes.data() + header + MACPAINT_PATTERN_OFFSET;
  // One set bit anywhere is enough; a blank pattern among others is still drawn, as a white
  // swatch.
  bool any = false;
  for (const uint8_t* p = patterns; p < bytes.data() + patternsEnd; ++p) any |= *p != 0;
  if (!any) {
    reportError(input, "has no fill patterns (its pattern area is all zero); no sheet written");
    return 1;
  }
  std::string name = input == "-" ? "standard input" : std::filesystem::path(input).filename().string();
  Outcome written = writeImageFile(drawSheet(name + ": 38 fill patterns", patterns), target, *format);
  written.report(input);
  return written.exitStatus();
}

}  // namespace pntg::tool
