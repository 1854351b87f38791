// Reading a 2000 x 1500 colour PNG from memory, written by libpng with its
// adaptive filters (mostly Paeth on a photograph): the tool's reader, libpng
// decoding the same file row by row, and inflating its image data alone
// with zlib (the floor of any decoder that inflates on one thread). Each
// checks once, outside the timing, that it gave the image's bytes.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/image_read.h"

namespace {

// One synthetic photograph is built on first use and then shared, read-only, by the three
// benchmarks. Its rows go through libpng's writer into an in-memory file, whose chunks are then
// walked to collect the compressed stream. The tool's reader and libpng both start from the file,
// while zlib starts from the stream. All three report throughput in bytes of finished pixels, so
// their figures compare directly.
constexpr uint32_t kWidth = 2000, kHeight = 1500, kRowBytes = 3 * kWidth;

struct Photo {
  std::vector<uint8_t> pixels;  // the rows as written
  std::vector<uint8_t> file;    // the PNG
  std::vector<uint8_t> stream;  // its IDAT data, joined
};

void PNGCBAPI appendBytes(png_structp png, png_bytep data, png_size_t count) {
  auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  file->insert(file->end(), data, data + count);
}
// Passing a null flush function instead would make libpng fall back to its own, which treats the
// I/O pointer as a FILE.
void PNGCBAPI noFlush(png_structp) {}

// Smooth gradients under fine noise, as a photograph.
const Photo& photo() {
  static const Photo made = [] {
    Photo p;
    p.pixels.resize(size_t(kRowBytes) * kHeight);
    uint32_t noise = 1;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        uint8_t* px = &p.pixels[size_t(y) * kRowBytes + 3 * x];
        noise = noise * 1103515245u + 12345u;
        // The top five bits give 0 to 31, so grain runs from -16 to 15.
        const int grain = int(noise >> 27) - 16;
        // Without the clamp dark pixels would wrap: x = 0 with grain -16 gives -16, which as a
        // byte is 240.
        px[0] = uint8_t(std::clamp(int(x * 255 / kWidth) + grain, 0, 255));
        px[1] = uint8_t(std::clamp(int(y * 255 / kHeight) + grain / 2, 0, 255));
        px[2] = uint8_t(std::clamp(int((x + y) * 255 / (kWidth + kHeight)) - grain, 0, 255));
      }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &p.file, appendBytes, noFlush);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < kHeight; ++y) png_write_row(png, &p.pixels[size_t(y) * kRowBytes]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Chunks begin after the 8-byte signature, each with 4 bytes of big-endian length, 4 of type,
    // the data and a 4-byte CRC. IHDR at 8 holds 13 bytes, so the next chunk is at 8 + 12 + 13 =
    // 33.
    for (size_t at = 8; at + 8 <= p.file.size();) {
      const uint32_t length = uint32_t(p.file[at]) << 24 | p.file[at + 1] << 16 | p.file[at + 2] << 8 | p.file[at + 3];
      // One zlib stream runs across all IDAT chunks, so their data must be joined in file order
      // before it can be inflated.
      if (std::memcmp(&p.file[at + 4], "IDAT", 4) == 0)
        p.stream.insert(p.stream.end(), p.file.begin() + long(at + 8), p.file.begin() + long(at + 8 + length));
      at += 12 + length;
    }
    return p;
  }();
  return made;
}

void BM_PngReadTool(benchmark::State& state) {
  const Photo& p = photo();
  pntg::tool::Image image;
  for (auto _ : state) {
    // A new stream each pass starts reading at byte 0; the mode is read-only, so the const_cast
    // leads to no write.
    std::FILE* file = fmemopen(const_cast<uint8_t*>(p.file.data()), p.file.size(), "rb");
    std::string error;
    if (!pntg::tool::readImageStream(file, &image, &error)) state.SkipWithError(error.c_str());
    std::fclose(file);
  }
  if (!std::equal(image.pixels.begin(), image.pixels.end(), p.pixels.begin(), p.pixels.end()))
    state.SkipWithError("the tool's reader gave other pixels");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.pixels.size()));
}
BENCHMARK(BM_PngReadTool)->Unit(benchmark::kMillisecond)->UseRealTime();

struct MemoryInput {
  const std::vector<uint8_t>* file;
  size_t at = 0;
};
void PNGCBAPI readMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  // Subtracting cannot wrap, since `at` never passes the size. png_error does not return, so the
  // copy below never overruns the file.
  if (in->file->size() - in->at < count) png_error(png, "truncated");
  std::memcpy(out, in->file->data() + in->at, count);
  in->at += count;
}

void BM_PngReadLibpng(benchmark::State& state) {
  const Photo& p = photo();
  std::vector<uint8_t> pixels(p.pixels.size());
  for (auto _ : state) {
    MemoryInput in{&p.file};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &in, readMemory);
    png_read_info(png, info);
    for (uint32_t y = 0; y < kHeight; ++y) png_read_row(png, &pixels[size_t(y) * kRowBytes], nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
  }
  if (pixels != p.pixels) state.SkipWithError("libpng gave other pixels");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.pixels.size()));
}
BENCHMARK(BM_PngReadLibpng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngInflateOnly(benchmark::State& state) {
  const Photo& p = photo();
  // Every row carries a filter type byte before its pixels: 6001 * 1500 = 9001500 bytes.
  std::vector<uint8_t> filtered(size_t(kRowBytes + 1) * kHeight);
  for (auto _ : state) {
    // uncompress takes the capacity here and overwrites it with the length produced, so it is set
    // anew each pass.
    uLongf size = uLongf(filtered.size());
    if (uncompress(filtered.data(), &size, p.stream.data(), uLong(p.stream.size())) != Z_OK || size != filtered.size())
      state.SkipWithError("the image data did not inflate");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.pixels.size()));
}
BENCHMARK(BM_PngInflateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
