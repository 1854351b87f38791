// PNG, every colour type and bit depth: the common kinds through the
// tool's own decoder (png_decoder.h), the rest through libpng.
//
// The colour types map to layouts as
//   grey, 1 bit, opaque          bilevel (PNG's 0 is black, so bits invert)
//   grey up to 8 bits            8-bit grey (samples scaled to 0..255)
//   palette                      indexed, the palette composed on white
//   grey 16 bits, colour 16 bits 48-bit colour
//   colour 8 bits                24-bit colour
// with alpha channels and tRNS colours composed on white.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>

#include "formats/image_readers.h"
#include "formats/png/png_decoder.h"
#include "formats/png/png_errors.h"
#include "formats/png/png_rows.h"

namespace pntg::tool {
namespace {

struct PngReader {
  PngErrors errors;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

void PNGCBAPI pngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* in = static_cast<InputBytes*>(png_get_io_ptr(png));
  if (in->read(out, count) != count) png_error(png, in->failed() ? "read failed" : "truncated PNG data");
}

// What libpng's decoding of a PNG fills besides the image.
struct PngRows {
  PngSamples samples;
  bool bilevel = false;  // opaque 1-bit grey, kept packed
  size_t rowBytes = 0;
  PixelBytes data;                  // the decoded rows held for the passes of an interlaced image, else one row
  std::vector<png_bytep> pointers;  // into data, or into the image
  std::string refusal;              // why an image that is not damaged is not read
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;
};

// The layout the decoded rows become.
PixelLayout layoutOf(const PngRows& rows) {
  if (rows.bilevel) return PixelLayout::Bilevel;
  return rows.samples.colorType == PNG_COLOR_TYPE_PALETTE ? PixelLayout::Indexed8 : composedLayout(rows.samples);
}

// One decoded row as row y of the image.
void storeRow(const PngRows& rows, const uint8_t* in, Image* image, int32_t y) {
  uint8_t* out = image->pixels.data() + size_t(y) * image->stride;
  if (rows.bilevel) {
    // PNG's 0 is black.
    for (uint32_t i = 0; i < image->stride; ++i) out[i] = static_cast<uint8_t>(~in[i]);
    if (image->width % 8) out[image->stride - 1] &= static_cast<uint8_t>(0xFF << (8 - image->width % 8));
  } else if (image->layout == PixelLayout::Indexed8 || storedAsComposed(rows.samples)) {
    if (in != out) std::memcpy(out, in, image->stride);
  } else {
    composeRow(rows.samples, in, out, image->width);
  }
}

// The palette composed on white; entries past the PLTE chunk are white.
void storePalette(const PngRows& rows, Image* image) {
  image->palette.assign(256, PaletteColor{255, 255, 255});
  for (size_t i = 0; i < rows.palette.size() && i < 256; ++i) {
    const uint32_t a = i < rows.paletteAlpha.size() ? rows.paletteAlpha[i] : 255;
    image->palette[i] = {uint8_t(onWhite(rows.palette[i].red, a, 255)), uint8_t(onWhite(rows.palette[i].green, a, 255)),
                         uint8_t(onWhite(rows.palette[i].blue, a, 255))};
  }
}

// Everything that can longjmp lives here. libpng's long jump skips the
// destructors of this frame's objects, so it holds none: what outlives a
// jump is in *r, *rows and *image, which the caller owns. Rows go into the
// image one at a time; an interlaced image's passes need all its decoded
// rows at once, which are then the image's own rows where they are alike
// (indexes) and a buffer beside it otherwise.
bool decodePng(PngReader* r, InputBytes* in, PngRows* rows, Image* image) {
  if (setjmp(r->errors.jump)) return false;
  png_set_read_fn(r->png, in, pngRead);
  // Streams whose distances reach past the window their header names are
  // read as their encoder meant, as by the tool's own decoder.
  png_set_option(r->png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
  // Ancillary chunks but tRNS are passed over unread, as by the tool's own
  // decoder: libpng would hold a text or profile chunk whole, at whatever
  // size its header claims (a warning only past its limit), so that one
  // header could make it allocate gigabytes.
  png_set_keep_unknown_chunks(r->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(r->png, r->info);
  png_uint_32 width, height;
  int bitDepth, colorType, interlace;
  png_get_IHDR(r->png, r->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
    rows->refusal = imageSizeProblem(width, height, PixelLayout::Bilevel);
    png_error(r->png, "no size");
  }
  // At most 512 MB of rows need half a megabyte of data: read ahead on a
  // pipe, told by the length of a file.
  const uint64_t rawBytes = uint64_t{height} * (png_get_rowbytes(r->png, r->info) + 1);
  if (!in->hasAtLeast(size_t(rawBytes / kMaxDeflateRatio))) png_error(r->png, "the file is too short for its image");
  PngSamples& samples = rows->samples;
  samples.bitDepth = bitDepth;
  samples.colorType = colorType;

  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp colors;
    int count = 0;
    if (png_get_PLTE(r->png, r->info, &colors, &count)) rows->palette.assign(colors, colors + count);
  }
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  png_color_16p transparent = nullptr;
  if (png_get_tRNS(r->png, r->info, &alpha, &alphaCount, &transparent)) {
    if (colorType == PNG_COLOR_TYPE_PALETTE && alpha) rows->paletteAlpha.assign(alpha, alpha + alphaCount);
    if (colorType != PNG_COLOR_TYPE_PALETTE && transparent) {
      samples.hasTransparentColor = true;
      samples.transparent = *transparent;
    }
  }
  // Samples below 8 bits one to a byte, except opaque 1-bit grey, which stays packed.
  rows->bilevel = colorType == PNG_COLOR_TYPE_GRAY && bitDepth == 1 && !samples.hasTransparentColor;
  if (bitDepth < 8 && !rows->bilevel) png_set_packing(r->png);
  const bool interlaced = interlace != PNG_INTERLACE_NONE;
  if (interlaced) png_set_interlace_handling(r->png);
  png_read_update_info(r->png, r->info);
  rows->rowBytes = png_get_rowbytes(r->png, r->info);
  *image = imageShape(int32_t(width), int32_t(height), layoutOf(*rows));
  const bool intoImage = image->layout == PixelLayout::Indexed8 && rows->rowBytes == image->stride;
  const uint64_t rowsBesides = interlaced && !intoImage ? uint64_t{rows->rowBytes} * height : 0;
  if (refuseImageSize(width, height, image->layout, &rows->refusal, rowsBesides)) png_error(r->png, "too large");
  image->pixels.resize(size_t(image->stride) * height);
  if (image->layout == PixelLayout::Indexed8) storePalette(*rows, image);
  if (!interlaced) {
    rows->data.resize(rows->rowBytes);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(r->png, rows->data.data(), nullptr);
      storeRow(*rows, rows->data.data(), image, int32_t(y));
    }
    // The image is whole: what follows its last row (ancillary chunks, the
    // end chunk) is not read, so an input that goes on after it costs nothing.
    return true;
  }
  if (!intoImage) rows->data.resize(rows->rowBytes * height);
  uint8_t* first = intoImage ? image->pixels.data() : rows->data.data();
  const size_t step = intoImage ? image->stride : rows->rowBytes;
  rows->pointers.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows->pointers[y] = first + step * y;
  png_read_image(r->png, rows->pointers.data());
  for (png_uint_32 y = 0; y < height; ++y) storeRow(*rows, rows->pointers[y], image, int32_t(y));
  return true;
}

// The common kinds go to the tool's own decoder; libpng takes the rest:
// palettes, depths below 8 bits, interlaced files, and any whose header is
// damaged or out of the ordinary, which it describes.
bool readPng(InputBytes& in, Image* image, std::string* error, const RowListener* listener) {
  if (std::optional<bool> read = decodeCommonPng(in, image, error, listener)) return *read;
  auto reader = std::make_unique<PngReader>();
  reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader->errors, pngError, pngWarning);
  reader->info = reader->png ? png_create_info_struct(reader->png) : nullptr;
  if (!reader->info) {
    *error = "out of memory";
    return false;
  }
  auto rows = std::make_unique<PngRows>();
  if (!decodePng(reader.get(), &in, rows.get(), image)) {
    *error = !rows->refusal.empty() ? rows->refusal : "damaged PNG: " + reader->errors.message;
    *image = Image();
    return false;
  }
  if (listener) announceWhole(*image, *listener);
  return true;
}

bool recognisesPng(Bytes start) { return start.size() >= 8 && png_sig_cmp(start.data(), 0, 8) == 0; }

// The header of a PNG is its IHDR chunk at byte 8: width, height, bit
// depth, colour type.
uint64_t pngHeaderPixelBytes(Bytes b) {
  if (b.size() < 26) return 0;
  const uint64_t pixels = uint64_t{bigEndian32(&b[16])} * bigEndian32(&b[20]);
  const bool color = b[25] & PNG_COLOR_MASK_COLOR && b[25] != PNG_COLOR_TYPE_PALETTE;
  return pixels * (b[24] == 16 ? 6 : color ? 3 : 1);
}

}  // namespace

const ImageReader kPngReader = {recognisesPng, readPng, pixelBytesFromHeader<pngHeaderPixelBytes>};

}  // namespace pntg::tool
