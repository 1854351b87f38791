// Braille, half-block and sixel renderings of bilevel pictures.
#include "pictures/terminal_picture.h"

#include <array>

namespace pntg::tool {
namespace {

// Pixel (x, y), inside the bilevel picture, is black.
bool black(const Image& p, int32_t x, int32_t y) {
  return (p.pixels[size_t(y) * p.stride + size_t(x / 8)] >> (7 - x % 8)) & 1;
}

// Whether the character drawing inks pixel (x, y).
bool inked(const Image& p, int32_t x, int32_t y, bool invert) {
  if (x >= p.width || y >= p.height) return false;
  return black(p, x, y) != invert;
}

// The UTF-8 bytes of a code point of the Basic Multilingual Plane from
// U+0800 on (three bytes).
void appendUtf8(std::string* out, uint32_t code) {
  *out += char(0xE0 | (code >> 12));
  *out += char(0x80 | ((code >> 6) & 0x3F));
  *out += char(0x80 | (code & 0x3F));
}

// Braille dots by position in the 2 x 4 cell: the pattern's bit for column
// dx, row dy. Dots 1-3 and 4-6 run down the left and right columns, dots 7
// and 8 sit below them (bits 6 and 7).
constexpr std::array<std::array<uint8_t, 4>, 2> kBrailleBit = {{{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}}};
constexpr uint32_t kBrailleBlank = 0x2800;

constexpr uint32_t kUpperHalf = 0x2580, kLowerHalf = 0x2584, kFullBlock = 0x2588;

// Sixel: a character 63 + v paints the six pixels of a column whose bits v
// are set, bit 0 on top; "!n" repeats the next character n times; "$" goes
// back to the band's start, "-" to the next band of six rows; "#n" selects
// colour register n, "#n;2;r;g;b" defines it in per cent.
constexpr int32_t kSixelBand = 6;
constexpr char kSixelStart[] = "\x1bPq";
constexpr char kSixelEnd[] = "\x1b\\";

// Appends `count` sixel characters `c`, run-length coded where that is shorter.
void appendSixels(std::string* out, char c, int32_t count) {
  if (count > 3) {
    *out += '!' + std::to_string(count) + c;
  } else {
    out->append(size_t(count), c);
  }
}

// One colour of one band: the columns' sixels where the pixels have that
// colour (black or white), run-length coded, blank columns at the end left
// out. False when no pixel of the band has the colour.
bool appendSixelRow(std::string* out, const Image& p, int32_t top, bool ofBlack) {
  std::string row;
  char run = 0;
  int32_t runLength = 0;
  int32_t blankTail = 0;  // blank sixels waiting: written only if ink follows
  auto flush = [&] {
    if (runLength > 0) appendSixels(&row, run, runLength);
    runLength = 0;
  };
  for (int32_t x = 0; x < p.width; ++x) {
    int32_t bits = 0;
    for (int32_t k = 0; k < kSixelBand && top + k < p.height; ++k)
      if (black(p, x, top + k) == ofBlack) bits |= 1 << k;
    char c = char(63 + bits);
    if (bits == 0) {
      ++blankTail;
      continue;
    }
    if (blankTail > 0) {
      flush();
      run = '?';
      runLength = blankTail;
      blankTail = 0;
    }
    if (c != run) flush();
    run = c;
    ++runLength;
  }
  flush();
  if (row.empty()) return false;
  *out += row;
  return true;
}

}  // namespace

std::string brailleText(const Image& picture, bool invert) {
  std::string out;
  for (int32_t y = 0; y < picture.height; y += 4) {
    for (int32_t x = 0; x < picture.width; x += 2) {
      uint32_t pattern = 0;
      for (int32_t dx = 0; dx < 2; ++dx)
        for (int32_t dy = 0; dy < 4; ++dy)
          if (inked(picture, x + dx, y + dy, invert)) pattern |= kBrailleBit[size_t(dx)][size_t(dy)];
      appendUtf8(&out, kBrailleBlank + pattern);
    }
    out += '\n';
  }
  return out;
}

std::string blockText(const Image& picture, bool invert) {
  std::string out;
  for (int32_t y = 0; y < picture.height; y += 2) {
    for (int32_t x = 0; x < picture.width; ++x) {
      bool upper = inked(picture, x, y, invert), lower = inked(picture, x, y + 1, invert);
      if (upper || lower) {
        appendUtf8(&out, upper && lower ? kFullBlock : upper ? kUpperHalf : kLowerHalf);
      } else {
        out += ' ';
      }
    }
    out += '\n';
  }
  return out;
}

std::string sixelImage(const Image& picture, bool invert) {
  // Register 0 paints white pixels, register 1 black ones (swapped when
  // inverted); raster attributes give square pixels and the exact size.
  std::string out = kSixelStart;
  out += "\"1;1;" + std::to_string(picture.width) + ';' + std::to_string(picture.height);
  out += invert ? "#0;2;0;0;0#1;2;100;100;100" : "#0;2;100;100;100#1;2;0;0;0";
  for (int32_t top = 0; top < picture.height; top += kSixelBand) {
    if (top > 0) out += '-';
    std::string white = "#0", ink = "#1";
    bool hasWhite = appendSixelRow(&white, picture, top, false);
    bool hasBlack = appendSixelRow(&ink, picture, top, true);
    if (hasWhite) out += white;
    if (hasWhite && hasBlack) out += '$';
    if (hasBlack) out += ink;
  }
  out += kSixelEnd;
  out += '\n';
  return out;
}

}  // namespace pntg::tool
