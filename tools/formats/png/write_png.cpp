// The PNG writer, through libpng.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "formats/image_writers.h"
#include "formats/png/png_errors.h"

namespace pntg::tool {
namespace {

constexpr png_size_t kPngBufferBytes = 64 * 1024;

// Bits per index of an indexed PNG: the fewest that reach every palette entry.
int pngIndexBits(const Image& image) {
  const size_t n = image.palette.size();
  return n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
}

// The rows of a PNG: libpng may jump out of here, so everything the jump
// could leave behind lives in the caller (`packed`, `palette`). False with
// the message in `errors`, or in *error for a row that could not be had.
bool writePngRows(png_structp png, png_infop info, std::FILE* out, const Image& image, ImageRows& rows, bool gray48,
                  const WriteOptions& options, std::vector<uint8_t>& packed, std::vector<png_color>& palette,
                  PngErrors& errors, std::string* error) {
  if (setjmp(errors.jump)) return false;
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
  packed.assign(rowBytes, 0);
  for (const PaletteColor& c : image.palette) palette.push_back({c.red, c.green, c.blue});
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), bits,
               colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // Low bit depths and palettes gain nothing from filters; continuous tone
  // packs far better after the cheapest one, each sample less its left
  // neighbour.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, direct ? PNG_FILTER_SUB : PNG_FILTER_NONE);
  if (options.pngLevel == kPngFast) {
    // 1-bit rows run-length pack within 2 % of level 6 at a fifth of its
    // time; deeper indices of dithered colour need matches, which level 1
    // finds at once (within 6 % of level 6, a third of its time).
    if (bits == 1) png_set_compression_strategy(png, Z_RLE);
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
    if (gray48) {
      for (int32_t x = 0; x < image.width; ++x) std::memcpy(&packed[2 * size_t(x)], row + 6 * size_t(x), 2);
    } else if (direct) {
      std::copy_n(row, rowBytes, packed.begin());
    } else if (bilevel) {
      std::transform(row, row + rowBytes, packed.begin(), [](uint8_t b) { return static_cast<uint8_t>(~b); });
    } else if (bits == 8) {
      std::copy_n(row, rowBytes, packed.begin());
    } else {
      std::fill(packed.begin(), packed.end(), 0);
      for (int32_t x = 0; x < image.width; ++x) {
        const size_t bit = size_t(x) * size_t(bits);
        packed[bit / 8] |= static_cast<uint8_t>(row[x] << (8 - bits - bit % 8));
      }
    }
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
  std::vector<uint8_t> packed;
  std::vector<png_color> palette;
  const bool written = writePngRows(w.png, w.info, out, image, rows, gray48, options, packed, palette, errors, error);
  if (!written && errors.message.empty()) return false;  // a row that could not be had: *error says why
  if (!written || std::ferror(out)) {
    *error = std::ferror(out) ? writeFailure() : "PNG: " + errors.message;
    return false;
  }
  return true;
}

}  // namespace pntg::tool
