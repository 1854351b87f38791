// The dithering methods as data: the error-diffusion kernels with their
// weights and divisors, and the two 8 x 8 threshold matrices of ordered
// dithering.
#ifndef PNTG_COLOR_DITHER_METHODS_H
#define PNTG_COLOR_DITHER_METHODS_H

#include <cstdint>

#include "pntg/dither.h"

namespace pntg::color {

// An error-diffusion kernel. The pixel being mapped is X at column x of row
// y; its error e goes to the pixels after it in the same row and to columns
// x-3 .. x+3 of the rows below, each receiving weight x e. A pixel's
// incoming error is the sum of what it received, divided once by `divisor`
// (truncating toward zero).
struct DiffusionKernel {
  int32_t divisor;
  int32_t lines;       // rows below that receive error: error lines kept
  int32_t pad;         // farthest column reached left or right: entries on each side of a line
  int8_t sameRow[2];   // weights for x+1, x+2
  int8_t below[3][7];  // rows y+1 .. y+3, columns x-3 .. x+3
};

constexpr DiffusionKernel kDiffusion[DITHER_METHOD_COUNT] = {
    {},  // DITHER_NONE
    // Floyd-Steinberg:      X 7 / 3 5 1
    {16, 1, 1, {7, 0}, {{0, 0, 3, 5, 1, 0, 0}}},
    // Stucki:           X 8 4 / 2 4 8 4 2 / 1 2 4 2 1
    {42, 2, 2, {8, 4}, {{0, 2, 4, 8, 4, 2, 0}, {0, 1, 2, 4, 2, 1, 0}}},
    // Burkes:           X 8 4 / 2 4 8 4 2
    {32, 1, 2, {8, 4}, {{0, 2, 4, 8, 4, 2, 0}}},
    // Sierra:           X 5 3 / 2 4 5 4 2 / 0 2 3 2 0
    {32, 2, 2, {5, 3}, {{0, 2, 4, 5, 4, 2, 0}, {0, 0, 2, 3, 2, 0, 0}}},
    // Stevenson-Arce: X . 32 / 12 . 26 . 30 . 16 / . 12 . 26 . 12 . / 5 . 12 . 12 . 5
    {200, 3, 3, {0, 32}, {{12, 0, 26, 0, 30, 0, 16}, {0, 12, 0, 26, 0, 12, 0}, {5, 0, 12, 0, 12, 0, 5}}},
    // Jarvis, Judice and Ninke: X 7 5 / 3 5 7 5 3 / 1 3 5 3 1
    {48, 2, 2, {7, 5}, {{0, 3, 5, 7, 5, 3, 0}, {0, 1, 3, 5, 3, 1, 0}}},
    {},  // DITHER_ORDERED
    {},  // DITHER_CLUSTERED
};

// The weights of every kernel add up to its divisor, so an error is passed
// on whole (apart from what falls past the ends of a row).
constexpr bool weightsAddUp(const DiffusionKernel& k) {
  int32_t sum = k.sameRow[0] + k.sameRow[1];
  for (const auto& row : k.below) {
    for (int8_t w : row) sum += w;
  }
  return sum == k.divisor;
}
static_assert(weightsAddUp(kDiffusion[DITHER_FLOYD]) && weightsAddUp(kDiffusion[DITHER_STUCKI]) &&
              weightsAddUp(kDiffusion[DITHER_BURKES]) && weightsAddUp(kDiffusion[DITHER_SIERRA]) &&
              weightsAddUp(kDiffusion[DITHER_STEVENSON]) && weightsAddUp(kDiffusion[DITHER_JARVIS]));

constexpr bool isDiffusion(int32_t method) { return method >= DITHER_FLOYD && method <= DITHER_JARVIS; }

using ThresholdMatrix = uint8_t[8][8];

// Ordered dithering: threshold t = matrix[row counter mod 8][x mod 8].
constexpr ThresholdMatrix kOrderedMatrix = {
    {0, 128, 32, 160, 8, 136, 40, 168},   {192, 64, 224, 96, 200, 72, 232, 104},
    {48, 176, 16, 144, 56, 184, 24, 152}, {236, 112, 208, 80, 244, 120, 216, 88},
    {12, 140, 44, 172, 4, 132, 36, 164},  {204, 76, 232, 108, 196, 68, 228, 100},
    {60, 188, 28, 156, 52, 180, 20, 148}, {248, 124, 220, 92, 240, 116, 212, 84},
};

constexpr ThresholdMatrix kClusteredMatrix = {
    {112, 40, 72, 104, 144, 176, 208, 136}, {88, 8, 16, 48, 192, 232, 240, 168},
    {56, 24, 0, 80, 160, 224, 248, 200},    {96, 64, 32, 120, 128, 216, 184, 152},
    {148, 180, 212, 140, 116, 44, 76, 108}, {196, 236, 244, 172, 92, 12, 20, 52},
    {164, 228, 252, 204, 60, 28, 4, 84},    {132, 220, 188, 156, 100, 68, 36, 124},
};

}  // namespace pntg::color

#endif
