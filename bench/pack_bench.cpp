// The saver's row packer on whole pages of different kinds: white, line art,
// noise (random bytes, nearly all literals), sparse noise (one pixel in
// eight black: short runs of white between lone bytes), blobs (thresholded
// smooth shapes: a run, a byte of edge, a run), specks (most bytes white,
// the rest random: short runs among short literals, as thresholded
// photographs give) and a dithered ramp. Each row
// is first copied into a row buffer, as the host's fetch callback hands it
// over, so that the packer reads bytes just written. The packed page is
// checked against the plain packer of the test support once, untimed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "filter/packbits_encode.h"
#include "support/macpaint_builder.h"

namespace {

using pntg::test::kMacPaintHeight;
using pntg::test::kMacPaintImageBytes;
using pntg::test::kMacPaintRowBytes;
using pntg::test::kMacPaintWidth;

// A page whose pixel (x, y) is black when `black(x, y)`.
template <class Black>
std::vector<uint8_t> drawnPage(Black black) {
  std::vector<uint8_t> image(kMacPaintImageBytes, 0);
  for (int y = 0; y < kMacPaintHeight; ++y)
    for (int x = 0; x < kMacPaintWidth; ++x)
      if (black(x, y)) image[size_t(y) * kMacPaintRowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  return image;
}

std::vector<uint8_t> page(int kind) {
  uint32_t seed = 7;
  auto random = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  switch (kind) {
    case 0: return std::vector<uint8_t>(kMacPaintImageBytes, 0);
    case 1: return pntg::test::lineArtImage();
    case 2: return pntg::test::noiseImage();
    case 3: return drawnPage([&](int, int) { return random() % 8 == 0; });
    case 4:
      return drawnPage([](int x, int y) {
        return std::sin(x / 23.0) + std::sin(y / 17.0 + x / 41.0) + std::sin((x + y) / 9.0) * 0.4 > 0.3;
      });
    case 5: {
      std::vector<uint8_t> image(kMacPaintImageBytes);
      for (uint8_t& b : image) b = random() % 8 < 5 ? 0 : uint8_t(random());
      return image;
    }
    default: {
      // Error diffusion along each row of a diagonal ramp.
      std::vector<uint8_t> image(kMacPaintImageBytes, 0);
      for (int y = 0; y < kMacPaintHeight; ++y) {
        double error = 0;
        for (int x = 0; x < kMacPaintWidth; ++x) {
          double level = double(x + y) / (kMacPaintWidth + kMacPaintHeight) + error;
          bool black = level < 0.5;
          error = level - (black ? 0.0 : 1.0);
          if (black) image[size_t(y) * kMacPaintRowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
      }
      return image;
    }
  }
}

const char* const kKinds[] = {"white", "line_art", "noise", "sparse_noise", "blobs", "specks", "dithered_ramp"};

// Packs the page's rows one after another into `out`; the bytes produced.
size_t packPage(const std::vector<uint8_t>& image, uint8_t* out) {
  alignas(16) uint8_t row[kMacPaintRowBytes];
  size_t length = 0;
  for (size_t y = 0; y < size_t(kMacPaintHeight); ++y) {
    std::memcpy(row, &image[y * kMacPaintRowBytes], kMacPaintRowBytes);
    benchmark::ClobberMemory();
    length += size_t(pntg::packRow(row, false, out + length));
  }
  return length;
}

void BM_PackPage(benchmark::State& state) {
  const std::vector<uint8_t> image = page(int(state.range(0)));
  state.SetLabel(kKinds[state.range(0)]);
  std::vector<uint8_t> out(size_t(kMacPaintHeight - 1) * pntg::kPackedRowMaxBytes + pntg::kPackedRowRoom);
  std::vector<uint8_t> want;
  for (size_t y = 0; y < size_t(kMacPaintHeight); ++y) {
    pntg::test::PackedRow packed = pntg::test::packRow(&image[y * kMacPaintRowBytes]);
    want.insert(want.end(), packed.begin(), packed.end());
  }
  const size_t length = packPage(image, out.data());
  if (length != want.size() || std::memcmp(out.data(), want.data(), length) != 0) {
    state.SkipWithError("the packed page differs from the plain packer's");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(packPage(image, out.data()));
  }
  state.counters["packed_bytes"] = double(length);
}
BENCHMARK(BM_PackPage)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

}  // namespace
