// Decoding a 6000 x 4000 JPEG photograph (4:2:0, quality 90, made by
// libjpeg) at an eighth of its size from memory: the tool's reader, which
// skips the AC coefficients libjpeg does not need at that scale, and
// libjpeg itself at scale_denom 8, which decodes them all. Each checks
// once, outside the timing, that the two give the same pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "formats/image_read.h"

namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;

// Smooth colour under a grain of a few levels, as a photograph, compressed
// as cjpeg -quality 90 would.
const std::vector<uint8_t>& photo() {
  static const std::vector<uint8_t> file = [] {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    uint32_t noise = 1;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        noise = noise * 1103515245u + 12345u;
        const int grain = int(noise >> 28) - 8;
        uint8_t* px = &row[size_t(x) * 3];
        px[0] = uint8_t(std::clamp(int(128 + 100 * ((x * 7 + y * 3) % 1000) / 1000) + grain, 0, 255));
        px[1] = uint8_t(std::clamp(int(40 + y * 200 / kHeight) + grain, 0, 255));
        px[2] = uint8_t(std::clamp(int(220 - x * 180 / kWidth) + grain / 2, 0, 255));
      }
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(data, data + size);
    std::free(data);
    return bytes;
  }();
  return file;
}

// The tool's reader, asked for an image no smaller than an eighth.
bool readEighth(const std::vector<uint8_t>& file, pntg::tool::Image* image, std::string* error) {
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(file.data()), file.size(), "rb");
  pntg::tool::Reduction reduction;
  reduction.target = [](int32_t width, int32_t height) {
    return pntg::tool::ImageSize{(width + 7) / 8, (height + 7) / 8};
  };
  const bool read = pntg::tool::readImageStream(stream, image, error, nullptr, &reduction);
  std::fclose(stream);
  return read;
}

std::vector<uint8_t> libjpegEighth(const std::vector<uint8_t>& file) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = 8;
  jpeg_start_decompress(&info);
  std::vector<uint8_t> pixels(size_t(info.output_width) * info.output_height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &pixels[size_t(info.output_scanline) * info.output_width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

void BM_JpegEighthTool(benchmark::State& state) {
  const std::vector<uint8_t>& file = photo();
  pntg::tool::Image image;
  std::string error;
  for (auto _ : state)
    if (!readEighth(file, &image, &error)) state.SkipWithError(error.c_str());
  if (!std::equal(image.pixels.begin(), image.pixels.end(), libjpegEighth(file).begin()))
    state.SkipWithError("the tool's reader gave other pixels than libjpeg");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_JpegEighthTool)->Unit(benchmark::kMillisecond);

void BM_JpegEighthLibjpeg(benchmark::State& state) {
  const std::vector<uint8_t>& file = photo();
  for (auto _ : state) benchmark::DoNotOptimize(libjpegEighth(file));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_JpegEighthLibjpeg)->Unit(benchmark::kMillisecond);

}  // namespace
