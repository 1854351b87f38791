// Writing 1-bit MacPaint pages (576 x 720) as PNG to memory, through the
// tool's writer: its own coder of 1-bit rows (the default) beside zlib's
// level 6 (--png-level 6), and zlib's fastest run-length coding of the same
// rows alone (the coder the writer had before, without the PNG around it).
// The pages are of the kinds the batch benchmark (peers.sh) makes: two
// lines of text, noise of several densities, a Floyd-Steinberg ramp,
// thresholded blobs and a blank page.
// Each checks once, outside the timing, that libpng reads the pages back.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/file_formats.h"
#include "formats/image_file.h"

namespace {

using pntg::tool::Image;

constexpr int32_t kWidth = 576, kHeight = 720, kRowBytes = kWidth / 8;

// Page n: 1 = black, as the tool's bilevel images hold it.
Image page(int n) {
  Image image = pntg::tool::makeBilevelImage(kWidth, kHeight);
  std::mt19937 random{uint32_t(n)};
  auto set = [&](int32_t x, int32_t y) {
    image.pixels[size_t(y) * image.stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  };
  switch (n % 5) {
    case 0: {  // two lines of text: glyphs of 5 x 7 dots from a font of 26, enlarged 3 times
      uint8_t font[26][7];
      for (auto& glyph : font)
        for (uint8_t& line : glyph) line = uint8_t(random() & 0x1f);
      for (int32_t line = 0; line < 2; ++line)
        for (int32_t cell = 0; cell < 30; ++cell) {
          const uint8_t* glyph = font[random() % 26];
          for (int32_t gy = 0; gy < 7 * 3; ++gy)
            for (int32_t gx = 0; gx < 5 * 3; ++gx)
              if (glyph[gy / 3] & (0x10 >> (gx / 3))) set(10 + cell * 18 + gx, 10 + line * 27 + gy);
        }
      break;
    }
    case 1: {  // noise, from 1/8 to 7/8 black
      const uint32_t eighths = uint32_t(1 + n % 7);
      for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
          if (random() % 8 < eighths) set(x, y);
      break;
    }
    case 2: {  // a diagonal ramp, Floyd-Steinberg dithered
      std::vector<float> error(size_t(kWidth + 2) * 2, 0.0f);
      for (int32_t y = 0; y < kHeight; ++y) {
        float* here = &error[size_t(y % 2) * (kWidth + 2) + 1];
        float* below = &error[size_t((y + 1) % 2) * (kWidth + 2) + 1];
        std::fill(below - 1, below + kWidth + 1, 0.0f);
        for (int32_t x = 0; x < kWidth; ++x) {
          const float want = float(x + y) / float(kWidth + kHeight) + here[x];
          const float got = want < 0.5f ? 0.0f : 1.0f;
          if (got == 0.0f) set(x, y);
          const float e = want - got;
          here[x + 1] += e * 7 / 16;
          below[x - 1] += e * 3 / 16;
          below[x] += e * 5 / 16;
          below[x + 1] += e * 1 / 16;
        }
      }
      break;
    }
    case 3:  // smooth blobs, thresholded
      for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
          if (std::sin(x * 0.031 + n) * std::cos(y * 0.027 - n) + std::sin((x + y) * 0.011) > 0.3) set(x, y);
      break;
    case 4:  // blank
      break;
  }
  return image;
}

const std::vector<Image>& pages() {
  static const std::vector<Image> made = [] {
    std::vector<Image> all;
    for (int n = 0; n < 20; ++n) all.push_back(page(n));
    return all;
  }();
  return made;
}

// The page as a PNG in memory.
std::vector<uint8_t> pngOf(const Image& image, int level) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  pntg::tool::WriteOptions options;
  options.pngLevel = level;
  options.dotsPerInch = 72;
  std::string error;
  const bool written = pntg::tool::writeImage(out, image, *pntg::tool::formatByName("png"), &error, options);
  std::fclose(out);
  std::vector<uint8_t> file(data, data + (written ? size : 0));
  std::free(data);
  return file;
}

// Whether libpng reads the file back to the page's pixels (0 = black).
bool readsBack(const std::vector<uint8_t>& file, const Image& image) {
  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&read, file.data(), file.size())) return false;
  read.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> grey(PNG_IMAGE_SIZE(read));
  if (!png_image_finish_read(&read, nullptr, grey.data(), 0, nullptr)) return false;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool black = image.pixels[size_t(y) * image.stride + size_t(x / 8)] & (0x80 >> (x % 8));
      if ((grey[size_t(y) * kWidth + size_t(x)] == 0) != black) return false;
    }
  return true;
}

void writePages(benchmark::State& state, int level) {
  size_t bytes = 0;
  for (const Image& image : pages()) {
    const std::vector<uint8_t> file = pngOf(image, level);
    if (!readsBack(file, image)) state.SkipWithError("libpng reads other pixels back");
    bytes += file.size();
  }
  for (auto _ : state)
    for (const Image& image : pages()) benchmark::DoNotOptimize(pngOf(image, level));
  state.counters["page_us"] = benchmark::Counter(
      double(pages().size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bytes"] = double(bytes);
}

void BM_PngWritePagesDefault(benchmark::State& state) { writePages(state, pntg::tool::kPngFast); }
BENCHMARK(BM_PngWritePagesDefault)->Unit(benchmark::kMillisecond);

void BM_PngWritePagesLevel6(benchmark::State& state) { writePages(state, 6); }
BENCHMARK(BM_PngWritePagesLevel6)->Unit(benchmark::kMillisecond);

// zlib's level 1 with run-length matches alone over the pages' rows, each
// after its filter byte, as the writer once had libpng do.
void BM_PngZlibRunLengthAlone(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> streams;
  for (const Image& image : pages()) {
    std::vector<uint8_t> s;
    for (int32_t y = 0; y < kHeight; ++y) {
      s.push_back(0);
      const uint8_t* row = image.pixels.data() + size_t(y) * image.stride;
      for (int32_t x = 0; x < kRowBytes; ++x) s.push_back(uint8_t(~row[x]));
    }
    streams.push_back(std::move(s));
  }
  std::vector<uint8_t> out(compressBound(uLong(streams[0].size())));
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const std::vector<uint8_t>& s : streams) {
      z_stream z{};
      deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE);
      z.next_in = const_cast<Bytef*>(s.data());
      z.avail_in = uInt(s.size());
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      if (deflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib did not finish");
      bytes += z.total_out;
      deflateEnd(&z);
    }
  }
  state.counters["page_us"] = benchmark::Counter(
      double(streams.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PngZlibRunLengthAlone)->Unit(benchmark::kMillisecond);

}  // namespace
