// ditherRow: one row of the dither descriptor's pixels mapped to indexes of
// the target palette. The row is read in chunks of up to 256 pixels as 8-bit
// red, green, blue; each chunk is mapped by the state's method and its
// indexes packed into the destination row.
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

#include "color/color_cache.h"
#include "color/dither_methods.h"
#include "color/dither_source.h"
#include "color/packed_pixels.h"
#include "color/palette_kinds.h"

namespace pntg::color {
namespace {

constexpr uint32_t kChunk = 256;

struct RowState {
  uint32_t matrixRow;       // ordered methods: the matrix row of this call
  // At pixel x, per channel: the same-row sums for pixels x and x + 1, and
  // the last line's sums for the columns x .. x + 2 that are not yet passed.
  int32_t ahead[3][2];
  int32_t lastLine[3][3];
};

inline uint32_t clampChannel(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

inline uint32_t indexOf(DitherState& s, uint32_t red, uint32_t green, uint32_t blue) {
  return s.paletteKind <= PALETTE_CALLER_CACHE ? cachedIndex(s, red, green, blue)
                                               : builtInIndex(s.paletteKind, red, green, blue);
}

void mapNearest(DitherState& s, RowState&, const uint8_t* rgb, uint8_t* out, uint32_t, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i, rgb += 3) out[i] = uint8_t(indexOf(s, rgb[0], rgb[1], rgb[2]));
}

template <int Method>
void mapDiffused(DitherState& s, RowState& r, const uint8_t* rgb, uint8_t* out, uint32_t start,
                 uint32_t n) {
  constexpr DiffusionKernel K = kDiffusion[Method];
  constexpr int L = K.lines, P = K.pad;
  int32_t* const* lines[3] = {s.redErrors, s.greenErrors, s.blueErrors};
  for (uint32_t i = 0; i < n; ++i, rgb += 3) {
    const uint32_t col = start + i + P;
    uint32_t value[3];
    for (int c = 0; c < 3; ++c) {
      value[c] = clampChannel(rgb[c] + (r.ahead[c][0] + lines[c][0][col]) / K.divisor);
    }
    const uint32_t index = indexOf(s, value[0], value[1], value[2]);
    out[i] = uint8_t(index);
    const ColorEntry& chosen = s.targetPalette[index & 0xFF];
    const int32_t error[3] = {int32_t(value[0]) - chosen.red, int32_t(value[1]) - chosen.green,
                              int32_t(value[2]) - chosen.blue};
    for (int c = 0; c < 3; ++c) {
      const int32_t e = error[c];
      int32_t* const* line = lines[c];
      // Pass column x: its entries move up a line.
      for (int k = 0; k + 1 < L; ++k) line[k][col] = line[k + 1][col];
      line[L - 1][col] = r.lastLine[c][0];
      r.lastLine[c][0] = r.lastLine[c][1];
      r.lastLine[c][1] = r.lastLine[c][2];
      r.lastLine[c][2] = 0;
      r.ahead[c][0] = r.ahead[c][1] + K.sameRow[0] * e;
      r.ahead[c][1] = K.sameRow[1] * e;
      for (int row = 1; row <= L; ++row) {
        for (int dx = -P; dx <= P; ++dx) {
          const int32_t w = K.below[row - 1][dx + 3];
          if (w == 0) continue;
          if (dx <= 0) line[row - 1][col + dx] += w * e;   // column passed: line row-1 is row y+row
          else if (row < L) line[row][col + dx] += w * e;  // not yet passed: line row is row y+row
          else r.lastLine[c][dx - 1] += w * e;
        }
      }
    }
  }
}

template <const ThresholdMatrix& M>
void mapOrdered(DitherState& s, RowState& r, const uint8_t* rgb, uint8_t* out, uint32_t start,
                uint32_t n) {
  const uint8_t* thresholds = M[r.matrixRow];
  const int32_t kind = s.paletteKind;
  const int32_t step = kind <= PALETTE_CALLER_CACHE ? s.paletteBits : kOrderedStep[kind];
  for (uint32_t i = 0; i < n; ++i, rgb += 3) {
    const uint32_t t = thresholds[(start + i) & 7];
    uint32_t index;
    if (kind == PALETTE_DEFAULT1) {
      index = t < luminance(rgb[0], rgb[1], rgb[2]);
    } else if (kind == PALETTE_DEFAULT4) {
      const uint32_t bits = (t < rgb[0]) | (t < rgb[1]) << 1 | (t < rgb[2]) << 2;
      index = bits ? bits + 8 : 0;
    } else {
      const int32_t d = int32_t(t) / step - 128 / step;
      index = indexOf(s, clampChannel(rgb[0] + d), clampChannel(rgb[1] + d), clampChannel(rgb[2] + d));
    }
    out[i] = uint8_t(index);
  }
}

using ChunkMapper = void (*)(DitherState&, RowState&, const uint8_t*, uint8_t*, uint32_t, uint32_t);

constexpr ChunkMapper kMappers[DITHER_METHOD_COUNT] = {
    mapNearest,
    mapDiffused<DITHER_FLOYD>,
    mapDiffused<DITHER_STUCKI>,
    mapDiffused<DITHER_BURKES>,
    mapDiffused<DITHER_SIERRA>,
    mapDiffused<DITHER_STEVENSON>,
    mapDiffused<DITHER_JARVIS>,
    mapOrdered<kOrderedMatrix>,
    mapOrdered<kClusteredMatrix>,
};

template <int W>
void packIndexes(const uint8_t* indexes, uint8_t* row, uint32_t start, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) writePixel<W>(row, start + i, indexes[i]);
}

using Packer = void (*)(const uint8_t*, uint8_t*, uint32_t, uint32_t);
constexpr Packer kPackers[9] = {nullptr,         packIndexes<1>, packIndexes<2>,
                                packIndexes<3>,  packIndexes<4>, packIndexes<5>,
                                packIndexes<6>,  packIndexes<7>, packIndexes<8>};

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
  const ChunkMapper map = kMappers[s.ditherKind];
  const Packer pack = kPackers[s.paletteBits];
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);

  uint8_t rgb[3 * kChunk], indexes[kChunk];
  for (uint32_t start = 0; start < width; start += kChunk) {
    const uint32_t n = std::min(kChunk, width - start);
    readRgb(format, in, start, n, rgb);
    map(s, row, rgb, indexes, start, n);
    pack(indexes, out, start, n);
  }
  if (s.errorLineCount > 0) dropPads(s, width);
  return SUCCESS;
}
