// ditherRow: one row of the dither descriptor's pixels mapped to indexes of
// the target palette. The row is read in chunks of up to 256 pixels as 8-bit
// red, green, blue; each chunk is mapped by the state's method and palette
// kind (one loop for every pair) and its indexes packed into the
// destination row. Error diffusion over grey pixels to a grey palette reads
// one channel (the red, all three being equal) and carries one.
//
// Error diffusion keeps, per channel, the weighted error sums of the rows
// below in the error lines (line k holds row y + k + 1 for the columns not
// yet passed and row y + k for the others; pixel x uses entry x + pad) and
// the sums for later pixels of the same row in `ahead`. As the scan passes a
// column, that column's entries move up one line and the last line's entry
// starts from what was sent to it meanwhile (`lastLine`). Sums sent past
// either end of the row land in the pads and are dropped at the end of the
// row; the same-row sums do not pass to the next row.
#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "color/color_cache.h"
#include "color/dither_methods.h"
#include "color/dither_source.h"
#include "color/packed_pixels.h"
#include "color/palette_kinds.h"
#include "pntg/palette.h"

namespace pntg::color {
namespace {

constexpr uint32_t kChunk = 256;

struct RowState {
  uint32_t matrixRow;  // ordered methods: the matrix row of this call
  // At pixel x, per channel: the same-row sums for pixels x and x + 1, and
  // the last line's sums for the columns x .. x + 2 that are not yet passed.
  int32_t ahead[3][2];
  int32_t lastLine[3][3];
};

struct Chunk {
  const uint8_t* rgb;  // n (red, green, blue) triples, or n reds for the one-channel loops
  uint8_t* indexes;    // n indexes out
  uint32_t start, n;   // first pixel of the chunk in the row, pixel count
};

inline uint32_t clampChannel(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

template <int32_t Kind>
auto lookupOf(DitherState& s) {
  if constexpr (Kind <= PALETTE_CALLER_CACHE) return CachedLookup(s);
  else return BuiltInLookup<Kind>{};
}

template <class Lookup>
void mapNearest(const Lookup& lookup, const Chunk& c) {
  const uint8_t* rgb = c.rgb;
  for (uint32_t i = 0; i < c.n; ++i, rgb += 3) c.indexes[i] = uint8_t(lookup(rgb[0], rgb[1], rgb[2]));
}

// Error diffusion over `Channels` channels: 3, or 1 when source and target
// are grey only, so all three channels would carry the same values and sums
// (the green and blue lines are then not used).
template <int Method, int Channels, class Lookup>
void mapDiffused(const Lookup& lookup, const DitherState& s, RowState& r, const Chunk& c) {
  constexpr DiffusionKernel K = kDiffusion[Method];
  constexpr int L = K.lines, P = K.pad;
  // Locals, so that stores into the lines cannot be taken for stores into them.
  int32_t* line[3][L];
  for (int k = 0; k < L; ++k) {
    line[0][k] = s.redErrors[k], line[1][k] = s.greenErrors[k], line[2][k] = s.blueErrors[k];
  }
  int32_t ahead[3][2], last[3][3];
  std::copy_n(&r.ahead[0][0], 6, &ahead[0][0]);
  std::copy_n(&r.lastLine[0][0], 9, &last[0][0]);
  const ColorEntry* target = s.targetPalette;

  const uint8_t* rgb = c.rgb;
  for (uint32_t i = 0; i < c.n; ++i, rgb += Channels) {
    const uint32_t col = c.start + i + P;
    uint32_t value[3];
    for (int ch = 0; ch < Channels; ++ch) {
      value[ch] = clampChannel(rgb[ch] + (ahead[ch][0] + line[ch][0][col]) / K.divisor);
    }
    if constexpr (Channels == 1) value[1] = value[2] = value[0];
    const uint32_t index = lookup(value[0], value[1], value[2]) & 0xFF;
    c.indexes[i] = uint8_t(index);
    ColorEntry chosen;
    if constexpr (Lookup::kColorByRule) chosen = Lookup::colorOf(index);
    else chosen = target[index];
    const int32_t error[3] = {int32_t(value[0]) - chosen.red, int32_t(value[1]) - chosen.green,
                              int32_t(value[2]) - chosen.blue};
    for (int ch = 0; ch < Channels; ++ch) {
      const int32_t e = error[ch];
      int32_t* const* ln = line[ch];
      // Pass column x: its entries move up a line.
      for (int k = 0; k + 1 < L; ++k) ln[k][col] = ln[k + 1][col];
      ln[L - 1][col] = last[ch][0];
      last[ch][0] = last[ch][1];
      last[ch][1] = last[ch][2];
      last[ch][2] = 0;
      ahead[ch][0] = ahead[ch][1] + K.sameRow[0] * e;
      ahead[ch][1] = K.sameRow[1] * e;
      for (int row = 1; row <= L; ++row) {
        for (int dx = -P; dx <= P; ++dx) {
          const int32_t w = K.below[row - 1][dx + 3];
          if (w == 0) continue;
          if (dx <= 0) ln[row - 1][col + dx] += w * e;   // column passed: line row-1 is row y+row
          else if (row < L) ln[row][col + dx] += w * e;  // not yet passed: line row is row y+row
          else last[ch][dx - 1] += w * e;
        }
      }
    }
  }
  std::copy_n(&ahead[0][0], 6, &r.ahead[0][0]);
  std::copy_n(&last[0][0], 9, &r.lastLine[0][0]);
}

// What one channel of grey becomes on a built-in palette whose colours
// follow from their indexes: for every sum t of a level and its incoming
// error, the index chosen for t clamped to 0..255 and the error e it leaves
// (with 7 e, the share of the next pixel). Every error lies in -255..255
// and a pixel's weights add up to the divisor, so t lies in -255..510.
struct alignas(8) GrayChoice {  // 8 bytes: found by a scaled index
  int16_t error, sevenErrors;
  uint8_t index;
};
constexpr int32_t kLowestSum = -255, kSums = 766;

template <int32_t Kind>
const GrayChoice* grayChoices() {
  static const std::array<GrayChoice, kSums> choices = [] {
    std::array<GrayChoice, kSums> made{};
    for (int32_t t = 0; t < kSums; ++t) {
      const uint32_t v = clampChannel(t + kLowestSum), index = BuiltInLookup<Kind>{}(v, v, v) & 0xFF;
      const int32_t e = int32_t(v) - BuiltInLookup<Kind>::colorOf(index).red;
      made[size_t(t)] = {int16_t(e), int16_t(7 * e), uint8_t(index)};
    }
    return made;
  }();
  return choices.data() - kLowestSum;
}

// Floyd-Steinberg over one channel of grey: the sums of mapDiffused, with
// the chain from one pixel's error to the next cut to an addition, a
// division and one table read (the entry of the level and its sum). The
// entry of the column before stays in a register until its last share
// (3 e) arrives.
constexpr DiffusionKernel kFloyd = kDiffusion[DITHER_FLOYD];
static_assert(kFloyd.divisor == 16 && kFloyd.sameRow[0] == 7 && kFloyd.sameRow[1] == 0 && kFloyd.below[0][2] == 3 &&
                  kFloyd.below[0][3] == 5 && kFloyd.below[0][4] == 1 && kFloyd.pad == 1,
              "the shares mapFloydGray gives");

template <int32_t Kind>
void mapFloydGray(const DitherState& s, RowState& r, const Chunk& c) {
  const GrayChoice* const choices = grayChoices<Kind>();
  const uint8_t* const levels = c.rgb;
  uint8_t* const indexes = c.indexes;
  const int32_t n = int32_t(c.n);
  int32_t* const line = s.redErrors[0] + c.start + kFloyd.pad;            // the chunk's first column
  int32_t pending = line[-1];                                             // the column before, still to receive its 3 e
  int32_t errorBefore = r.lastLine[0][0], sevenBefore = 7 * errorBefore;  // of the pixel before; 0 at a row's start
  for (int32_t i = 0; i < n; ++i) {
    const GrayChoice* const ofLevel = choices + levels[i];
    const GrayChoice& chosen = ofLevel[(sevenBefore + line[i]) / kFloyd.divisor];
    const int32_t e = chosen.error;
    indexes[i] = chosen.index;
    line[i - 1] = pending + 3 * e;
    pending = errorBefore + 5 * e;
    errorBefore = e;
    sevenBefore = chosen.sevenErrors;
  }
  line[n - 1] = pending;
  r.ahead[0][0] = sevenBefore;
  r.lastLine[0][0] = errorBefore;
}

template <const ThresholdMatrix& M, int32_t Kind, class Lookup>
void mapOrdered(const Lookup& lookup, const DitherState& s, const RowState& r, const Chunk& c) {
  const uint8_t* thresholds = M[r.matrixRow];
  const int32_t step = Kind <= PALETTE_CALLER_CACHE ? s.paletteBits : kOrderedStep[Kind];
  const uint8_t* rgb = c.rgb;
  for (uint32_t i = 0; i < c.n; ++i, rgb += 3) {
    const uint32_t t = thresholds[(c.start + i) & 7];
    uint32_t index;
    if constexpr (Kind == PALETTE_DEFAULT1) {
      index = t < luminance(rgb[0], rgb[1], rgb[2]);
    } else if constexpr (Kind == PALETTE_DEFAULT4) {
      const uint32_t bits = (t < rgb[0]) | (t < rgb[1]) << 1 | (t < rgb[2]) << 2;
      index = bits ? bits + 8 : 0;
    } else {
      const int32_t d = int32_t(t) / step - 128 / step;
      index = lookup(clampChannel(rgb[0] + d), clampChannel(rgb[1] + d), clampChannel(rgb[2] + d));
    }
    c.indexes[i] = uint8_t(index);
  }
}

template <int Method, int32_t Kind, int Channels>
void mapChunk(DitherState& s, RowState& r, const Chunk& c) {
  const auto lookup = lookupOf<Kind>(s);
  if constexpr (Method == DITHER_NONE) mapNearest(lookup, c);
  else if constexpr (Method == DITHER_FLOYD && Channels == 1 && std::remove_cvref_t<decltype(lookup)>::kColorByRule)
    mapFloydGray<Kind>(s, r, c);
  else if constexpr (isDiffusion(Method)) mapDiffused<Method, Channels>(lookup, s, r, c);
  else if constexpr (Method == DITHER_ORDERED) mapOrdered<kOrderedMatrix, Kind>(lookup, s, r, c);
  else mapOrdered<kClusteredMatrix, Kind>(lookup, s, r, c);
}

using ChunkMapper = void (*)(DitherState&, RowState&, const Chunk&);
constexpr int kKinds = PALETTE_COLOR_CUBE + 1;

template <int Channels, int Method, int32_t... Kinds>
constexpr std::array<ChunkMapper, kKinds> mappersOf(std::integer_sequence<int32_t, Kinds...>) {
  // Only error diffusion has channels to carry.
  return {mapChunk < Method, Kinds, isDiffusion(Method) ? Channels : 3 > ...};
}
template <int Channels, int... Methods>
constexpr std::array<std::array<ChunkMapper, kKinds>, DITHER_METHOD_COUNT> mappersFor(
    std::integer_sequence<int, Methods...>) {
  return {mappersOf<Channels, Methods>(std::make_integer_sequence<int32_t, kKinds>{})...};
}
// The loop of every method (rows) and palette kind (columns), for colour
// and for grey-only rows.
constexpr auto kMappers = mappersFor<3>(std::make_integer_sequence<int, DITHER_METHOD_COUNT>{});
constexpr auto kGrayMappers = mappersFor<1>(std::make_integer_sequence<int, DITHER_METHOD_COUNT>{});

// True when every source pixel and every target entry is grey: the three
// channels then stay equal through the whole diffusion.
bool grayOnly(const DitherSource& f, const DitherState& s) {
  const bool grayPixels = f.gray ? !f.lut : f.bits <= 8 && palAllGray(f.palette, 1u << f.bits);
  return grayPixels && palAllGray(s.targetPalette, uint32_t(s.colorCount));
}

// Packs a chunk's indexes into the row, masked to their fields. A chunk
// starts at a multiple of 256 pixels, so on a byte boundary; the bits of a
// last partial byte that lie past the row are kept.
template <int W>
void packIndexes(const uint8_t* indexes, uint8_t* row, uint32_t start, uint32_t n) {
  if constexpr (W == 8) {
    std::memcpy(row + start, indexes, n);
    return;
  }
  uint8_t* p = row + FieldAt<W>(start).byte;
  uint32_t pending = 0;  // the low `bits` bits are the next bits of the row
  int bits = 0;
  for (uint32_t i = 0; i < n; ++i) {
    pending = pending << W | (indexes[i] & kFieldMask<W>);
    bits += W;
    if (bits >= 8) {
      bits -= 8;
      *p++ = uint8_t(pending >> bits);
    }
  }
  if (bits > 0) {
    const uint32_t keep = 0xFFu >> bits;
    *p = uint8_t((*p & keep) | ((pending << (8 - bits)) & ~keep));
  }
}
static_assert(kChunk % 8 == 0, "chunks start on byte boundaries at every depth");

using Packer = void (*)(const uint8_t*, uint8_t*, uint32_t, uint32_t);
constexpr Packer kPackers[9] = {nullptr,        packIndexes<1>, packIndexes<2>, packIndexes<3>, packIndexes<4>,
                                packIndexes<5>, packIndexes<6>, packIndexes<7>, packIndexes<8>};

// The pads of the error lines collect what fell past the row's ends; they
// are emptied so it cannot build up from row to row.
void dropPads(DitherState& s, uint32_t width) {
  const uint32_t pad = kDiffusion[s.ditherKind].pad;
  int32_t** lines[3] = {s.redErrors, s.greenErrors, s.blueErrors};
  for (int c = 0; c < 3; ++c) {
    for (int32_t k = 0; k < s.errorLineCount; ++k) {
      std::fill_n(lines[c][k], pad, 0);
      std::fill_n(lines[c][k] + pad + width, pad, 0);
    }
  }
}

}  // namespace
}  // namespace pntg::color

using namespace pntg::color;

int32_t ditherRow(BitmapDesc* desc, const void* source, void* destination) {
  if (!desc || !desc->ditherState || !source || !destination || desc->width < 1) return ERR_INV_PARAM;
  DitherState& s = *static_cast<DitherState*>(desc->ditherState);
  const uint32_t width = uint32_t(desc->width);
  // The error lines were made for the width the state was created with.
  if (s.errorLineCount > 0 && width + 2 * kDiffusion[s.ditherKind].pad > uint32_t(s.errorLineLength)) {
    return ERR_INV_PARAM;
  }

  RowState row{};
  if (s.ditherKind == DITHER_ORDERED || s.ditherKind == DITHER_CLUSTERED) row.matrixRow = s.rowCounter++ & 7;
  const DitherSource format = ditherSourceOf(*desc, s);
  const bool oneChannel = isDiffusion(s.ditherKind) && grayOnly(format, s);
  const ChunkMapper map = (oneChannel ? kGrayMappers : kMappers)[size_t(s.ditherKind)][size_t(s.paletteKind)];
  const auto read = oneChannel ? readReds : readRgb;
  const Packer pack = kPackers[s.paletteBits];
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);

  uint8_t rgb[3 * kChunk], indexes[kChunk];
  for (uint32_t start = 0; start < width; start += kChunk) {
    const Chunk chunk{rgb, indexes, start, std::min(kChunk, width - start)};
    read(format, in, start, chunk.n, rgb);
    map(s, row, chunk);
    pack(indexes, out, start, chunk.n);
  }
  if (s.errorLineCount > 0) dropPads(s, width);
  return SUCCESS;
}
