// Nearest-colour search and byte mapping tables between colour sets.
#include <array>
#include <cstdlib>
#include <cstring>

#include "pntg/palette.h"

namespace {

// squares[d] = d x d: the distance of two colours is three lookups, no
// multiplication in the search loop.
constexpr std::array<uint32_t, 256> kSquares = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t d = 0; d < table.size(); ++d) table[d] = d * d;
  return table;
}();
static_assert(kSquares[255] == 65025);

uint32_t channelDistance(uint8_t a, uint32_t b) {
  return kSquares[static_cast<uint32_t>(std::abs(a - static_cast<int32_t>(b)))];
}

// Channel-order class: 4 when red is below blue, plus 2 when green is below
// both, plus 1 when green is above both. Among entries at the same
// distance the search prefers one whose class matches the target's.
uint32_t channelClass(uint32_t red, uint32_t green, uint32_t blue) {
  return (red < blue ? 4 : 0) + (green < red && green < blue ? 2 : 0) + (green > red && green > blue ? 1 : 0);
}

bool isBlack(const ColorEntry& e) { return e.red == 0 && e.green == 0 && e.blue == 0; }
bool isWhite(const ColorEntry& e) { return e.red == 255 && e.green == 255 && e.blue == 255; }

// (5 x green + 2 x red + blue + 4) / 8: the grey level of an entry.
uint8_t grayLevel(const ColorEntry& e) { return static_cast<uint8_t>(luminance(e.red, e.green, e.blue)); }

uint8_t indexByte(int32_t index) { return index < 0 ? 255 : static_cast<uint8_t>(index); }

}  // namespace

extern "C" int32_t palNearest(const ColorEntry* entries, uint32_t count, uint32_t red, uint32_t green, uint32_t blue) {
  if (count == 0) return -1;
  // Channels outside 0..255 saturate, so that a difference always indexes
  // the table of squares.
  red = red > 255 ? 255 : red;
  green = green > 255 ? 255 : green;
  blue = blue > 255 ? 255 : blue;
  const ColorEntry& first = entries[0];
  const ColorEntry& last = entries[count - 1];
  if (red == 0 && green == 0 && blue == 0) {
    if (isBlack(first)) return 0;
    if (isBlack(last)) return static_cast<int32_t>(count - 1);
  } else if (red == 255 && green == 255 && blue == 255) {
    if (isWhite(last)) return static_cast<int32_t>(count - 1);
    if (isWhite(first)) return 0;
  }

  uint32_t targetClass = channelClass(red, green, blue);
  uint32_t bestDistance = UINT32_MAX;
  int32_t best = -1;
  for (uint32_t i = 0; i < count && bestDistance != 0; ++i) {
    const ColorEntry& e = entries[i];
    uint32_t distance = channelDistance(e.blue, blue) + channelDistance(e.green, green) + channelDistance(e.red, red);
    if (distance < bestDistance || (distance == bestDistance && channelClass(e.red, e.green, e.blue) == targetClass)) {
      best = static_cast<int32_t>(i);
      bestDistance = distance;
    }
  }
  return best;
}

extern "C" int32_t palMapTable(const ColorEntry* source, uint32_t sourceCount, const ColorEntry* target,
                               uint32_t targetCount, uint8_t* table) {
  if (!source && !target) return 1;
  uint32_t written = 0;
  if (!source) {
    // Grey level i of the source to the nearest target entry.
    written = 256;
    for (uint32_t i = 0; i < written; ++i) table[i] = indexByte(palNearest(target, targetCount, i, i, i));
  } else if (!target) {
    // Source entries to grey levels.
    written = sourceCount;
    for (uint32_t i = 0; i < written; ++i) table[i] = grayLevel(source[i]);
  } else if (targetCount >= sourceCount && std::memcmp(source, target, sourceCount * sizeof *source) == 0) {
    for (uint32_t i = 0; i < sourceCount; ++i) table[i] = static_cast<uint8_t>(i);
    return 1;
  } else {
    written = sourceCount;
    for (uint32_t i = 0; i < written; ++i) {
      const ColorEntry& e = source[i];
      table[i] = indexByte(palNearest(target, targetCount, e.red, e.green, e.blue));
    }
  }
  for (uint32_t i = 0; i < written; ++i) {
    if (table[i] != i) return 0;
  }
  return 1;
}
