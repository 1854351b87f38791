// Row conversion and dithering, in pixels per second, on 4096-pixel rows of
// random content. Each benchmark checks the row it converted last.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "pntg/convert.h"
#include "pntg/dither.h"
#include "pntg/os_palette.h"

namespace {

// Times cvtRow and ditherRow on one row and reports a wrong result as a benchmark error. The
// conversion benchmarks build a source row, and a palette where one is needed, then give
// convertLoop a lambda that works out the expected pixels independently. The dither benchmarks
// pass a palette and depth to ditherLoop, which keeps one BitmapDesc from ditherCreate to
// ditherFree. Checks run after the timed loop, so they add nothing to the measured rate.
constexpr int32_t kWidth = 4096;

using Bytes = std::vector<uint8_t>;

// The fixed seed gives the same bytes on every run, so timings of data-dependent code stay
// comparable. Each byte is the low eight bits of one generator output.
Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = uint8_t(rng());
  return b;
}

std::vector<ColorEntry> randomPalette(uint32_t seed) {
  const Bytes b = randomBytes(1024, seed);
  std::vector<ColorEntry> p(256);
  // Fills 256 entries of four bytes each, 1024 in all, so this relies on ColorEntry being exactly
  // four bytes.
  std::memcpy(p.data(), b.data(), 1024);
  for (auto& e : p) e.reserved = 0;
  return p;
}

// Converts a fresh copy of `source` every iteration; `check` sees the last result.
template <class Check>
void convertLoop(benchmark::State& state, const Bytes& source, size_t rowBytes, int32_t srcBits, int32_t dstBits,
                 int32_t srcOrder, int32_t dstOrder, const ColorEntry* srcColors, const ColorEntry* dstColors,
                 Check check) {
  // cvtRow converts in place, so rowBytes must cover the larger of the source and the result: 8 to
  // 24 bits starts with 4096 bytes and ends with 12288.
  Bytes row(rowBytes);
  for (auto _ : state) {
    // The previous pass overwrote the row with its result, so the source has to be restored each
    // time. This copy is part of the measured time.
    std::memcpy(row.data(), source.data(), source.size());
    if (cvtRow(row.data(), kWidth, srcBits, dstBits, srcOrder, dstOrder, srcColors, dstColors, 0, -1, -1) != SUCCESS) {
      state.SkipWithError("cvtRow refused the row");
      return;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth);
  if (!check(row)) state.SkipWithError("wrong result");
}

void BM_Convert24To8Nearest(benchmark::State& state) {
  const Bytes source = randomBytes(3 * kWidth, 1);
  const auto palette = randomPalette(2);
  convertLoop(state, source, source.size(), 24, 8, 1, 0, nullptr, palette.data(), [&](const Bytes& row) {
    // Samples every 97th pixel, 43 in all, each against a palette search of its own.
    for (int32_t x = 0; x < kWidth; x += 97) {
      // Order 1 stores blue first, so the bytes are passed in reverse, as red, green, blue.
      const uint8_t* p = &source[3 * size_t(x)];
      if (row[x] != palNearest(palette.data(), 256, p[2], p[1], p[0])) return false;
    }
    return true;
  });
}
BENCHMARK(BM_Convert24To8Nearest);

void BM_Convert8To24(benchmark::State& state) {
  const Bytes source = randomBytes(kWidth, 3);
  const auto palette = randomPalette(4);
  convertLoop(state, source, 3 * kWidth, 8, 24, 0, 1, palette.data(), nullptr, [&](const Bytes& row) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const ColorEntry& e = palette[source[x]];
      if (row[3 * x] != e.blue || row[3 * x + 1] != e.green || row[3 * x + 2] != e.red) return false;
    }
    return true;
  });
}
BENCHMARK(BM_Convert8To24);

void BM_Convert1To24(benchmark::State& state) {
  const Bytes source = randomBytes(kWidth / 8, 5);
  convertLoop(state, source, 3 * kWidth, 1, 24, 0, 1, nullptr, nullptr, [&](const Bytes& row) {
    for (int32_t x = 0; x < kWidth; ++x) {
      // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1. With no source
      // palette, a set bit must come out white and a clear one black.
      const uint8_t want = (source[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
      if (row[3 * x] != want || row[3 * x + 1] != want || row[3 * x + 2] != want) return false;
    }
    return true;
  });
}
BENCHMARK(BM_Convert1To24);

void BM_Convert24ToGray8(benchmark::State& state) {
  const Bytes source = randomBytes(3 * kWidth, 6);
  convertLoop(state, source, source.size(), 24, GRAY8, 1, 2, nullptr, nullptr, [&](const Bytes& row) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint8_t* p = &source[3 * size_t(x)];
      if (row[x] != luminance(p[2], p[1], p[0])) return false;
    }
    return true;
  });
}
BENCHMARK(BM_Convert24ToGray8);

void BM_ConvertGray16To8Palette(benchmark::State& state) {
  const Bytes source = randomBytes(2 * kWidth, 7);
  const auto palette = randomPalette(8);
  convertLoop(state, source, source.size(), 16, 8, 2, 0, nullptr, palette.data(), [&](const Bytes& row) {
    for (int32_t x = 0; x < kWidth; x += 31) {
      // The second byte of each 16-bit grey is its high byte in little-endian order; the check
      // expects the low byte to have no influence on the index chosen.
      const uint32_t level = source[2 * size_t(x) + 1];
      if (row[x] != palNearest(palette.data(), 256, level, level, level)) return false;
    }
    return true;
  });
}
BENCHMARK(BM_ConvertGray16To8Palette);

// Floyd-Steinberg from 24-bit colour or 8-bit grey; rows of a smooth
// gradient with noise, one state for the whole run (errors carry from row to
// row). The check: the mean colour of the indexes written stays within 6
// levels of the source's.
void ditherLoop(benchmark::State& state, const ColorEntry* palette, int32_t colors, int32_t bits,
                bool graySource = false) {
  BitmapDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.width = kWidth;
  desc.height = 1;
  desc.bitsPerPixel = 24;
  desc.pixelOrder = 1;
  desc.ditherMethod = DITHER_FLOYD;
  std::vector<ColorEntry> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  if (graySource) {
    desc.bitsPerPixel = 8;
    desc.colors = 256;
    // An 8-bit source needs a palette to give its indexes a colour; this ramp makes index i the
    // grey level i.
    desc.hPalette = palCreate(ramp.data(), 256);
  }
  if (ditherCreate(&desc, palette, colors, bits, nullptr) != SUCCESS) {
    state.SkipWithError("ditherCreate failed");
    return;
  }
  Bytes source = randomBytes(3 * kWidth, 9);
  for (int32_t x = 0; x < kWidth; ++x) {
    for (int c = 0; c < 3; ++c) {
      // The ramp runs from 0 to 254, noise adds up to 31, and colour sources shift each channel by
      // a further 64, wrapping at 256. For x = 2048 and a noise byte of 80, the channels are 137,
      // 201 and 9.
      source[3 * x + c] = uint8_t((x * 255 / kWidth + source[3 * x + c] / 8 + (graySource ? 0 : 64 * c)) % 256);
    }
  }
  Bytes input = source;
  if (graySource) {
    // Grey input takes the first of the three channels. The sums below still use all three, which
    // here differ only through their noise.
    for (int32_t x = 0; x < kWidth; ++x) input[x] = source[3 * x];
  }
  Bytes out(size_t(kWidth) * bits / 8);
  for (auto _ : state) {
    // The same row goes in each time while the carried errors change, so the output can vary
    // between passes; the check sees the last one.
    ditherRow(&desc, input.data(), out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth);

  // Colours come from the dither state because the caller may have passed a null palette. They
  // must be read before ditherFree.
  const ColorEntry* target = static_cast<DitherState*>(desc.ditherState)->targetPalette;
  double have[3] = {0, 0, 0}, want[3] = {0, 0, 0};
  for (int32_t x = 0; x < kWidth; ++x) {
    const uint32_t bit = uint32_t(x) * bits;
    // Indexes are packed from the high bits down. At 4 bits, x = 3 starts at bit 12, so byte 1 is
    // shifted by 0 and masked with 15.
    const uint32_t index = (out[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    have[0] += target[index].blue, have[1] += target[index].green, have[2] += target[index].red;
    for (int c = 0; c < 3; ++c) want[c] += source[3 * x + c];
  }
  if (colors <= 2) {  // black and white keep the mean grey only
    // Weights green, red and blue 5:2:1. Black and white cannot reproduce a hue, so comparing
    // channels separately would fail even for a good dither.
    const double h = (5 * have[1] + 2 * have[2] + have[0]) / 8, w = (5 * want[1] + 2 * want[2] + want[0]) / 8;
    if (std::abs(h - w) / kWidth > 6) state.SkipWithError("mean grey drifted");
  } else {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(have[c] - want[c]) / kWidth > 6) state.SkipWithError("mean colour drifted");
    }
  }
  ditherFree(&desc);
  // The handle stays null from the memset unless the grey branch created a palette.
  if (desc.hPalette) osDeleteObject(desc.hPalette);
}

void BM_DitherFloydTo1BitDefault(benchmark::State& state) { ditherLoop(state, nullptr, 2, 1); }
BENCHMARK(BM_DitherFloydTo1BitDefault);

void BM_DitherFloydGrayTo1BitDefault(benchmark::State& state) { ditherLoop(state, nullptr, 2, 1, true); }
BENCHMARK(BM_DitherFloydGrayTo1BitDefault);

void BM_DitherFloydTo4BitDefault(benchmark::State& state) { ditherLoop(state, nullptr, 16, 4); }
BENCHMARK(BM_DitherFloydTo4BitDefault);

void BM_DitherFloydTo256Searched(benchmark::State& state) {
  const auto palette = randomPalette(10);
  ditherLoop(state, palette.data(), 256, 8);
}
BENCHMARK(BM_DitherFloydTo256Searched);

}  // namespace
