// The PNG writer, through libpng.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <span>
#include <vector>

#include "formats/image_writers.h"
#include "formats/png/crc32.h"
#include "formats/png/png_errors.h"
#include "formats/png/row_deflate.h"

namespace pntg::tool {
namespace {

constexpr png_size_t kPngBufferBytes = 64 * 1024;

// Bits per index of an indexed PNG: the fewest that reach every palette entry.
int pngIndexBits(const Image& image) {
  const size_t n = image.palette.size();
  return n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
}

// What writing a PNG holds while libpng may jump out of it, kept by the
// caller so that the jump leaves nothing behind.
struct PngBuffers {
  std::vector<uint8_t> packed;  // a row as the file has it
  std::vector<png_color> palette;
  std::vector<png_text> text;
};

// A chunk (its length, type, data and the CRC-32 of type and data), after
// what libpng wrote, which goes to the stream as it is written.
void writeChunk(std::FILE* out, const char* type, std::span<const uint8_t> data) {
  const auto length = uint32_t(data.size());
  const uint8_t head[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                           uint8_t(type[0]),      uint8_t(type[1]),      uint8_t(type[2]),     uint8_t(type[3])};
  uint32_t crc = crc32Update(0, head + 4, 4);
  std::fwrite(head, 1, sizeof head, out);
  if (!data.empty()) {
    crc = crc32Update(crc, data.data(), data.size());
    std::fwrite(data.data(), 1, data.size(), out);
  }
  const uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
  std::fwrite(tail, 1, sizeof tail, out);
}

void writeIdat(std::FILE* out, RowDeflater& deflater) {
  if (deflater.output().empty()) return;
  writeChunk(out, "IDAT", deflater.output());
  deflater.clearOutput();
}

// How the image's rows become the file's: 16-bit grey taken from 16-bit
// colour, bilevel rows inverted (the file's 0 is black), indices below 8
// bits packed, the first pixel in the highest bits; others as they are.
struct FileRows {
  PixelLayout layout;
  bool gray48;
  int bits;  // of a pixel in the file
  int32_t width;
  size_t rowBytes;
};

// Eight 1-bit indices, one a byte, packed into a byte, the first in the
// highest bit: a multiplication moves bit 0 of each of four bytes to the
// top four bits, the first highest.
inline uint8_t packEight(const uint8_t* indices) {
  uint32_t low, high;
  std::memcpy(&low, indices, 4);
  std::memcpy(&high, indices + 4, 4);
  constexpr uint32_t kGather = 0x80402010;
  return uint8_t(((low & 0x01010101) * kGather) >> 28 << 4 | ((high & 0x01010101) * kGather) >> 28);
}

void toFileRow(const FileRows& f, const uint8_t* row, uint8_t* to) {
  if (f.gray48) {
    for (int32_t x = 0; x < f.width; ++x) std::memcpy(to + 2 * size_t(x), row + 6 * size_t(x), 2);
  } else if (f.layout == PixelLayout::Bilevel) {
    std::transform(row, row + f.rowBytes, to, [](uint8_t b) { return static_cast<uint8_t>(~b); });
  } else if (f.layout == PixelLayout::Indexed8 && f.bits < 8) {
    int32_t x = 0;
    if (f.bits == 1)
      for (; x + 8 <= f.width; x += 8) to[x / 8] = packEight(row + x);
    std::fill(to + size_t(x) * size_t(f.bits) / 8, to + f.rowBytes, 0);
    for (; x < f.width; ++x) {
      const size_t bit = size_t(x) * size_t(f.bits);
      to[bit / 8] |= static_cast<uint8_t>(row[x] << (8 - f.bits - bit % 8));
    }
  } else {
    std::copy_n(row, f.rowBytes, to);
  }
}

// The rows of a 1-bit image compressed by the writer's own coder, in IDAT
// chunks of about kPngBufferBytes, then the end of the file; libpng is not
// called here, so nothing jumps out.
bool writeDeflatedRows(std::FILE* out, const FileRows& format, ImageRows& rows, int32_t height, std::string* error) {
  RowDeflater deflater(format.rowBytes);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = rows.row(y, error);
    if (!row) return false;
    toFileRow(format, row, deflater.nextRow());
    deflater.addRow();
    if (deflater.output().size() >= kPngBufferBytes) writeIdat(out, deflater);
  }
  deflater.finish();
  writeIdat(out, deflater);
  writeChunk(out, "IEND", {});
  return true;
}

// The rows of a PNG: libpng may jump out of here, so everything the jump
// could leave behind lives in the caller's `buffers`. False with the
// message in `errors`, or in *error for a row that could not be had. The
// resolution and text chunks of the options come before the rows.
bool writePngRows(png_structp png, png_infop info, std::FILE* out, const Image& image, ImageRows& rows, bool gray48,
                  const WriteOptions& options, PngBuffers& buffers, PngErrors& errors, std::string* error) {
  if (setjmp(errors.jump)) return false;
  std::vector<uint8_t>& packed = buffers.packed;
  std::vector<png_color>& palette = buffers.palette;
  std::vector<png_text>& text = buffers.text;
  const bool indexed = image.layout == PixelLayout::Indexed8;
  const bool bilevel = image.layout == PixelLayout::Bilevel;
  // Grey and colour rows go to libpng as they are (16-bit channels in the
  // machine's order, which libpng swaps to the file's big-endian order).
  const bool direct = !indexed && !bilevel;
  const int colorType = indexed ? PNG_COLOR_TYPE_PALETTE
                        : (image.layout == PixelLayout::Rgb24 || image.layout == PixelLayout::Rgb48) && !gray48
                            ? PNG_COLOR_TYPE_RGB
                            : PNG_COLOR_TYPE_GRAY;
  const int bits = indexed ? pngIndexBits(image) : bilevel ? 1 : image.layout == PixelLayout::Rgb48 ? 16 : 8;
  const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
  const size_t rowBytes = (static_cast<size_t>(image.width) * bits * channels + 7) / 8;
  const FileRows format{image.layout, gray48, bits, image.width, rowBytes};
  packed.assign(rowBytes, 0);
  for (const PaletteColor& c : image.palette) palette.push_back({c.red, c.green, c.blue});
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), bits,
               colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (options.dotsPerInch > 0) {
    const auto perMetre = static_cast<png_uint_32>(std::lround(options.dotsPerInch / 0.0254));
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  for (const auto& [keyword, value] : options.text) {
    // tEXt is Latin-1: only ASCII text is the same there and in UTF-8.
    const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return uint8_t(c) < 0x80; });
    png_text chunk{};
    chunk.compression = ascii ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
    chunk.key = const_cast<char*>(keyword.c_str());
    chunk.text = const_cast<char*>(value.c_str());
    chunk.text_length = ascii ? value.size() : 0;
    chunk.itxt_length = ascii ? 0 : value.size();
    text.push_back(chunk);
  }
  if (!text.empty()) png_set_text(png, info, text.data(), static_cast<int>(text.size()));
  // 1-bit rows come out of the writer's own coder about as small as from
  // zlib's level 6, in a fraction of the time of zlib's fastest run-length
  // coding.
  if (bits == 1 && options.pngLevel == kPngFast) {
    png_write_info(png, info);
    return writeDeflatedRows(out, format, rows, image.height, error);
  }
  // Low bit depths and palettes gain nothing from filters; continuous tone
  // packs far better after the cheapest one, each sample less its left
  // neighbour.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, direct ? PNG_FILTER_SUB : PNG_FILTER_NONE);
  if (options.pngLevel == kPngFast) {
    // Deeper indices of dithered colour need matches, which level 1 finds
    // at once (within 6 % of level 6, a third of its time).
    png_set_compression_level(png, 1);
  } else {
    png_set_compression_level(png, options.pngLevel);
  }
  // One IDAT chunk for a MacPaint page: fewer chunks, fewer writes.
  png_set_compression_buffer_size(png, kPngBufferBytes);
  png_write_info(png, info);
  if (bits == 16) png_set_swap(png);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = rows.row(y, error);
    if (!row) return false;
    toFileRow(format, row, packed.data());
    png_write_row(png, packed.data());
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

// PNG of the image's layout: a bilevel image is 1-bit grey, where 0 is
// black, so its rows are written inverted; an indexed image is a palette PNG
// of 1, 2, 4 or 8 bits per index; grey is 8-bit grey, colour 8 or 16-bit RGB.
bool writePng(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions& options, std::string* error) {
  if (image.layout == PixelLayout::Indexed8 && (image.palette.empty() || image.palette.size() > 256)) {
    *error = "an indexed image needs 1 to 256 colours";
    return false;
  }
  bool gray48;  // 16-bit grey input, written back as such
  if (!findGray48(image, rows, &gray48, error)) return false;
  PngErrors errors;
  // Destroyed on every way out, also when a row buffer cannot be had.
  struct WriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStruct() { png_destroy_write_struct(&png, &info); }
  } w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, pngError, pngWarning);
  w.info = w.png ? png_create_info_struct(w.png) : nullptr;
  if (!w.info) {
    *error = "out of memory";
    return false;
  }
  PngBuffers buffers;
  const bool written = writePngRows(w.png, w.info, out, image, rows, gray48, options, buffers, errors, error);
  if (!written && errors.message.empty()) return false;  // a row that could not be had: *error says why
  if (!written || std::ferror(out)) {
    *error = std::ferror(out) ? writeFailure() : "PNG: " + errors.message;
    return false;
  }
  return true;
}

}  // namespace pntg::tool
