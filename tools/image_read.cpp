// Readers of netpbm and PNG images.
#include "image_read.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "input_bytes.h"
#include "png_errors.h"
#include "report.h"

namespace pntgtool {
namespace {

// The largest image read: its pixels must fit the 32-bit address space of
// this program with room for a copy.
constexpr uint64_t kMaxPixelBytes = 512u << 20;

bool sizeProblem(uint64_t width, uint64_t height, uint32_t bytesPerPixelTimes8, std::string* error) {
  if (width == 0 || height == 0) {
    *error = "the image has no pixels";
    return true;
  }
  if (width > INT32_MAX || height > INT32_MAX || width * height * bytesPerPixelTimes8 / 8 > kMaxPixelBytes) {
    *error = "the image is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return true;
  }
  return false;
}

// An image's size and layout, without pixels yet.
Image imageShape(int32_t width, int32_t height, PixelLayout layout, uint32_t bytesPerPixel) {
  Image image;
  image.width = width;
  image.height = height;
  image.layout = layout;
  image.stride = layout == PixelLayout::Bilevel ? (static_cast<uint32_t>(width) + 7) / 8
                                                : static_cast<uint32_t>(width) * bytesPerPixel;
  return image;
}

// An image with every pixel 0.
Image blankImage(int32_t width, int32_t height, PixelLayout layout, uint32_t bytesPerPixel) {
  Image image = imageShape(width, height, layout, bytesPerPixel);
  image.pixels.assign(size_t(image.stride) * size_t(height), 0);
  return image;
}

// ---- netpbm ----
//
//   P1 / P4  PBM, plain digits / raw bits (1 = black, rows padded to bytes)
//   P2 / P5  PGM, plain numbers / raw samples
//   P3 / P6  PPM, plain numbers / raw red, green, blue samples
// The header is the magic, width, height and (but for PBM) the largest
// sample value, separated by white space, with '#' comments to the end of a
// line; one white-space byte ends it. Raw samples are one byte up to a
// largest value of 255, else two bytes, big-endian.

class PnmParser {
 public:
  explicit PnmParser(InputBytes& in) : in_(in) {}

  // A decimal number after white space and comments; false at a non-digit.
  bool number(uint64_t* value) {
    skipSpace();
    if (!std::isdigit(in_.peek())) return false;
    uint64_t v = 0;
    while (std::isdigit(in_.peek())) {
      v = v * 10 + uint64_t(in_.get() - '0');
      if (v > UINT32_MAX) return false;
    }
    *value = v;
    return true;
  }
  // A plain PBM digit: '0' or '1', with or without space around it.
  bool bit(int* value) {
    skipSpace();
    int c = in_.peek();
    if (c != '0' && c != '1') return false;
    *value = in_.get() - '0';
    return true;
  }
  // The single white-space byte that ends a raw header, or, as netpbm reads
  // it, a comment right after the last number, up to and with its line end.
  bool endOfHeader() {
    int c = in_.peek();
    if (c == '#') {
      while ((c = in_.get()) >= 0 && c != '\n' && c != '\r') {
      }
      return c >= 0;
    }
    if (c < 0 || !std::isspace(c)) return false;
    in_.get();
    return true;
  }
  InputBytes& input() { return in_; }

 private:
  void skipSpace() {
    for (int c; (c = in_.peek()) >= 0;) {
      if (c == '#') {
        while ((c = in_.peek()) >= 0 && c != '\n' && c != '\r') in_.get();
      } else if (std::isspace(c)) {
        in_.get();
      } else {
        break;
      }
    }
  }

  InputBytes& in_;
};

// A plain image's rows are decoded into a buffer that grows as they arrive,
// unless the file is known to be long enough for them: a plain sample takes
// at least `minBytes` bytes.
bool plainDataCanBeThere(InputBytes& in, uint64_t samples, uint64_t minBytes) {
  std::optional<uint64_t> left = in.bytesLeft();
  return !left || *left >= samples * minBytes - (minBytes - 1);
}

// Sizes the pixels for rows 0 to y; all rows at once when the data is known
// to be there.
uint8_t* plainRow(Image* image, int32_t y, bool reserved) {
  if (reserved && y == 0) image->pixels.reserve(size_t(image->stride) * size_t(image->height));
  image->pixels.resize(size_t(image->stride) * size_t(y + 1));
  return image->pixels.data() + size_t(y) * image->stride;
}

bool readPbm(PnmParser& in, bool raw, int32_t width, int32_t height, Image* image, std::string* error) {
  *image = imageShape(width, height, PixelLayout::Bilevel, 0);
  if (raw && !in.endOfHeader()) {
    *error = "damaged PBM header";
    return false;
  }
  if (raw) {
    // Raw rows are whole bytes, as the image keeps them: read as they are,
    // then the bits past the width cleared.
    if (!in.input().readAppending(size_t(image->stride) * size_t(height), &image->pixels)) {
      *error = "truncated PBM data";
      return false;
    }
    for (int32_t y = 0; y < height && width % 8; ++y)
      image->pixels[size_t(y) * image->stride + image->stride - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    return true;
  }
  bool reserved = in.input().bytesLeft().has_value();
  if (!plainDataCanBeThere(in.input(), uint64_t(width) * uint64_t(height), 1)) {
    *error = "truncated or damaged PBM data";
    return false;
  }
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = plainRow(image, y, reserved);
    for (int32_t x = 0; x < width; ++x) {
      int bit;
      if (!in.bit(&bit)) {
        *error = "truncated or damaged PBM data";
        return false;
      }
      if (bit) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return true;
}

// PGM and PPM: up to 255, samples scale to 8 bits (grey or RGB); above,
// to 16 bits (RGB, grey repeated in the three channels).
bool readGrayOrColor(PnmParser& in, bool raw, bool color, int32_t width, int32_t height, uint32_t maxValue,
                     Image* image, std::string* error) {
  const char* kind = color ? "PPM" : "PGM";
  const std::string damaged = std::string("truncated or damaged ") + kind + " data";
  bool wide = maxValue > 255;
  PixelLayout layout = wide ? PixelLayout::Rgb48 : color ? PixelLayout::Rgb24 : PixelLayout::Gray8;
  uint32_t outBytes = wide ? 6 : color ? 3 : 1;
  if (sizeProblem(uint64_t(width), uint64_t(height), outBytes * 8, error)) return false;
  *image = imageShape(width, height, layout, outBytes);
  if (raw && !in.endOfHeader()) {
    *error = std::string("damaged ") + kind + " header";
    return false;
  }
  const int channels = color ? 3 : 1;
  const uint64_t samples = uint64_t(width) * uint64_t(height) * uint64_t(channels);
  std::vector<uint8_t> data;
  if (raw) {
    if (!in.input().readAppending(size_t(samples) * (wide ? 2 : 1), &data)) {
      *error = damaged;
      return false;
    }
    // 8-bit samples that use the whole range are the image's pixels as they stand.
    if (maxValue == 255) {
      image->pixels = std::move(data);
      return true;
    }
  } else if (!plainDataCanBeThere(in.input(), samples, 2)) {
    *error = damaged;
    return false;
  }
  const bool reserved = raw || in.input().bytesLeft().has_value();
  const uint32_t top = wide ? 65535 : 255;
  const uint8_t* rawSample = data.data();
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = plainRow(image, y, reserved);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t sample[3];
      for (int c = 0; c < channels; ++c) {
        if (raw) {
          sample[c] = wide ? uint32_t{rawSample[0]} << 8 | rawSample[1] : rawSample[0];
          rawSample += wide ? 2 : 1;
        } else {
          uint64_t plain = 0;
          if (!in.number(&plain)) {
            *error = damaged;
            return false;
          }
          sample[c] = static_cast<uint32_t>(plain);
        }
        if (sample[c] > maxValue) {
          *error = std::string("a sample exceeds the largest value in ") + kind + " data";
          return false;
        }
        sample[c] = (sample[c] * top + maxValue / 2) / maxValue;
      }
      if (!color) sample[1] = sample[2] = sample[0];
      if (wide) {
        uint16_t v[3] = {uint16_t(sample[0]), uint16_t(sample[1]), uint16_t(sample[2])};
        std::memcpy(out, v, 6);
      } else {
        for (int c = 0; c < channels; ++c) out[c] = static_cast<uint8_t>(sample[c]);
      }
      out += outBytes;
    }
  }
  return true;
}

// The header's numbers: width, height and, but for PBM, the largest value.
bool pnmHeader(PnmParser& in, char kind, uint64_t* width, uint64_t* height, uint64_t* maxValue) {
  bool pbm = kind == '1' || kind == '4';
  *maxValue = 1;
  return in.number(width) && in.number(height) && (pbm || in.number(maxValue));
}

bool readPnm(InputBytes& bytes, Image* image, std::string* error) {
  bytes.get();
  char kind = static_cast<char>(bytes.get());
  PnmParser in(bytes);
  uint64_t width = 0, height = 0, maxValue = 1;
  if (!pnmHeader(in, kind, &width, &height, &maxValue)) {
    *error = "damaged netpbm header";
    return false;
  }
  if (maxValue < 1 || maxValue > 65535) {
    *error = "the largest sample value " + std::to_string(maxValue) + " is outside 1 to 65535";
    return false;
  }
  if (sizeProblem(width, height, 1, error)) return false;
  bool raw = kind >= '4';
  int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  if (kind == '1' || kind == '4') return readPbm(in, raw, w, h, image, error);
  return readGrayOrColor(in, raw, kind == '3' || kind == '6', w, h, static_cast<uint32_t>(maxValue), image, error);
}

// ---- PNG ----
//
// libpng unpacks the rows; the colour types map to layouts as
//   grey, 1 bit, opaque          bilevel (PNG's 0 is black, so bits invert)
//   grey up to 8 bits            8-bit grey (samples scaled to 0..255)
//   palette                      indexed, the palette composed on white
//   grey 16 bits, colour 16 bits 48-bit colour
//   colour 8 bits                24-bit colour
// with alpha channels and tRNS colours composed on white.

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

// A sample composed on white: alpha 0 is white, alpha `top` the sample.
uint32_t onWhite(uint32_t sample, uint32_t alpha, uint32_t top) {
  return (sample * alpha + top * (top - alpha) + top / 2) / top;
}

// The decoded rows of a PNG and what they hold.
struct PngRows {
  int32_t width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> data;
  std::vector<png_bytep> pointers;  // into data, for interlaced images
  std::string refusal;              // why an image that is not damaged is not read
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;
  bool hasTransparentColor = false;
  png_color_16 transparent{};
  bool direct = false;  // the rows were read straight into the image
};

// Announces an image that was read whole.
void announceWhole(const Image& image, const RowListener& listener) {
  listener.begin(image);
  listener.rowsRead(image.height);
}

// Opaque 8-bit colour and grey rows are the image's pixels as they stand.
bool isDirect(const PngRows& rows) {
  return (rows.colorType == PNG_COLOR_TYPE_RGB || rows.colorType == PNG_COLOR_TYPE_GRAY) && rows.bitDepth == 8 &&
         !rows.hasTransparentColor;
}

// Rows announced every this many, so a consumer neither waits long nor
// wakes for every row.
constexpr int32_t kRowsPerAnnouncement = 16;

// The most a deflate stream expands: 258 bytes from 2 bits, a little over
// 1032 to 1. An input with less compressed data than its rows need at that
// ratio is cut short, and is refused before its rows are made.
constexpr uint64_t kMaxDeflateRatio = 1033;

// Everything that can longjmp lives here. libpng's long jump skips the
// destructors of this frame's objects, so it holds none: what outlives a
// jump is in *r, *rows and *image, which the caller owns.
bool decodePng(PngReader* r, InputBytes* in, PngRows* rows, Image* image, const RowListener* listener) {
  if (setjmp(r->errors.jump)) return false;
  png_set_read_fn(r->png, in, pngRead);
  png_read_info(r->png, r->info);
  png_uint_32 width, height;
  int bitDepth, colorType, interlace;
  png_get_IHDR(r->png, r->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (sizeProblem(width, height, 64, &rows->refusal)) png_error(r->png, "too large");
  // At most 512 MB of rows need half a megabyte of data: read ahead on a
  // pipe, told by the length of a file.
  const uint64_t rawBytes = uint64_t{height} * (png_get_rowbytes(r->png, r->info) + 1);
  if (!in->hasAtLeast(size_t(rawBytes / kMaxDeflateRatio))) png_error(r->png, "the file is too short for its image");
  rows->width = static_cast<int32_t>(width);
  rows->height = static_cast<int32_t>(height);
  rows->bitDepth = bitDepth;
  rows->colorType = colorType;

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
      rows->hasTransparentColor = true;
      rows->transparent = *transparent;
    }
  }
  // Samples below 8 bits one to a byte, except opaque 1-bit grey, which stays packed.
  bool bilevel = colorType == PNG_COLOR_TYPE_GRAY && bitDepth == 1 && !rows->hasTransparentColor;
  if (bitDepth < 8 && !bilevel) png_set_packing(r->png);
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(r->png);
  png_read_update_info(r->png, r->info);
  rows->rowBytes = png_get_rowbytes(r->png, r->info);
  rows->direct = isDirect(*rows) && interlace == PNG_INTERLACE_NONE;
  if (rows->direct) {
    image->width = rows->width;
    image->height = rows->height;
    image->layout = colorType == PNG_COLOR_TYPE_RGB ? PixelLayout::Rgb24 : PixelLayout::Gray8;
    image->stride = static_cast<uint32_t>(rows->rowBytes);
    image->pixels.assign(rows->rowBytes * height, 0);
    if (listener) listener->begin(*image);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(r->png, image->pixels.data() + rows->rowBytes * y, nullptr);
      int32_t done = static_cast<int32_t>(y + 1);
      if (listener && (done % kRowsPerAnnouncement == 0 || done == rows->height)) listener->rowsRead(done);
    }
  } else {
    rows->data.assign(rows->rowBytes * height, 0);
    rows->pointers.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows->pointers[y] = rows->data.data() + rows->rowBytes * y;
    png_read_image(r->png, rows->pointers.data());
  }
  // The image is whole: what follows its last row (ancillary chunks, the
  // end chunk) is not read, so an input that goes on after it costs nothing.
  return true;
}

uint32_t sampleAt(const uint8_t* p, bool wide) { return wide ? uint32_t{p[0]} << 8 | p[1] : p[0]; }

// Turns the decoded rows into an image of the layout their kind keeps.
void pngImage(PngRows& rows, Image* image) {
  const bool wide = rows.bitDepth == 16;
  const int type = rows.colorType;
  const uint32_t top = wide ? 65535 : 255;

  // Interlaced opaque 8-bit rows are the image's pixels once all passes are in.
  if (isDirect(rows)) {
    image->width = rows.width;
    image->height = rows.height;
    image->layout = type == PNG_COLOR_TYPE_RGB ? PixelLayout::Rgb24 : PixelLayout::Gray8;
    image->stride = static_cast<uint32_t>(rows.rowBytes);
    image->pixels = std::move(rows.data);
    return;
  }

  if (type == PNG_COLOR_TYPE_GRAY && rows.bitDepth == 1 && !rows.hasTransparentColor) {
    *image = blankImage(rows.width, rows.height, PixelLayout::Bilevel, 0);
    for (int32_t y = 0; y < rows.height; ++y) {
      uint8_t* out = image->pixels.data() + size_t(y) * image->stride;
      const uint8_t* in = rows.data.data() + size_t(y) * rows.rowBytes;
      for (uint32_t i = 0; i < image->stride; ++i) out[i] = static_cast<uint8_t>(~in[i]);
      if (rows.width % 8) out[image->stride - 1] &= static_cast<uint8_t>(0xFF << (8 - rows.width % 8));
    }
    return;
  }
  if (type == PNG_COLOR_TYPE_PALETTE) {
    *image = blankImage(rows.width, rows.height, PixelLayout::Indexed8, 1);
    image->palette.resize(256, PaletteColor{255, 255, 255});
    for (size_t i = 0; i < rows.palette.size(); ++i) {
      uint32_t a = i < rows.paletteAlpha.size() ? rows.paletteAlpha[i] : 255;
      image->palette[i] = {uint8_t(onWhite(rows.palette[i].red, a, 255)), uint8_t(onWhite(rows.palette[i].green, a, 255)),
                           uint8_t(onWhite(rows.palette[i].blue, a, 255))};
    }
    for (int32_t y = 0; y < rows.height; ++y)
      std::memcpy(image->pixels.data() + size_t(y) * image->stride, rows.data.data() + size_t(y) * rows.rowBytes,
                  size_t(rows.width));
    return;
  }

  const bool color = type & PNG_COLOR_MASK_COLOR;
  const bool hasAlpha = type & PNG_COLOR_MASK_ALPHA;
  const int channels = (color ? 3 : 1) + (hasAlpha ? 1 : 0);
  const size_t sampleBytes = wide ? 2 : 1;
  PixelLayout layout = wide ? PixelLayout::Rgb48 : color ? PixelLayout::Rgb24 : PixelLayout::Gray8;
  uint32_t outBytes = wide ? 6 : color ? 3 : 1;
  *image = blankImage(rows.width, rows.height, layout, outBytes);
  // Grey below 8 bits comes one sample a byte, 0 to 2^depth - 1.
  const uint32_t grayTop = (1u << rows.bitDepth) - 1;
  const png_color_16& t = rows.transparent;
  for (int32_t y = 0; y < rows.height; ++y) {
    const uint8_t* in = rows.data.data() + size_t(y) * rows.rowBytes;
    uint8_t* out = image->pixels.data() + size_t(y) * image->stride;
    for (int32_t x = 0; x < rows.width; ++x, in += size_t(channels) * sampleBytes, out += outBytes) {
      uint32_t s[3];
      for (int c = 0; c < (color ? 3 : 1); ++c) s[c] = sampleAt(in + size_t(c) * sampleBytes, wide);
      if (!color) s[1] = s[2] = s[0];
      uint32_t alpha = hasAlpha ? sampleAt(in + size_t(channels - 1) * sampleBytes, wide) : top;
      if (rows.hasTransparentColor &&
          (color ? s[0] == t.red && s[1] == t.green && s[2] == t.blue : s[0] == t.gray))
        alpha = 0;
      if (!color && !wide && rows.bitDepth < 8)
        for (uint32_t& v : s) v = (v * 255 + grayTop / 2) / grayTop;
      if (alpha != top)  // opaque samples stay as they are
        for (uint32_t& v : s) v = onWhite(v, alpha, top);
      if (wide) {
        uint16_t v[3] = {uint16_t(s[0]), uint16_t(s[1]), uint16_t(s[2])};
        std::memcpy(out, v, 6);
      } else {
        for (uint32_t c = 0; c < outBytes; ++c) out[c] = static_cast<uint8_t>(s[c]);
      }
    }
  }
}

bool readPng(InputBytes& in, Image* image, std::string* error, const RowListener* listener) {
  auto reader = std::make_unique<PngReader>();
  reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader->errors, pngError, pngWarning);
  reader->info = reader->png ? png_create_info_struct(reader->png) : nullptr;
  if (!reader->info) {
    *error = "out of memory";
    return false;
  }
  auto rows = std::make_unique<PngRows>();
  if (!decodePng(reader.get(), &in, rows.get(), image, listener)) {
    *error = !rows->refusal.empty() ? rows->refusal : "damaged PNG: " + reader->errors.message;
    return false;
  }
  // Rows read straight into the image were announced as they came.
  if (!rows->direct) {
    pngImage(*rows, image);
    if (listener) announceWhole(*image, *listener);
  }
  return true;
}

bool isPnm(const uint8_t* b, size_t n) { return n >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6'; }
bool isPng(const uint8_t* b, size_t n) { return n >= 8 && png_sig_cmp(b, 0, 8) == 0; }

uint32_t bigEndian32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A file opened for reading, closed with its holder.
struct InputFile {
  std::FILE* file;
  explicit InputFile(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {}
  ~InputFile() {
    if (file) std::fclose(file);
  }
};

}  // namespace

uint64_t imageBytes(const std::string& path) {
  InputFile file(path);
  if (!file.file) return 0;
  InputBytes in(file.file);
  // The header of a PNG is its IHDR chunk at byte 8: width, height, bit
  // depth, colour type.
  size_t n = 0;
  const uint8_t* b = in.look(26, &n);
  if (isPng(b, n) && n >= 26) {
    uint64_t pixels = uint64_t{bigEndian32(&b[16])} * bigEndian32(&b[20]);
    bool color = b[25] & PNG_COLOR_MASK_COLOR && b[25] != PNG_COLOR_TYPE_PALETTE;
    return pixels * (b[24] == 16 ? 6 : color ? 3 : 1);
  }
  if (!isPnm(b, n)) return 0;
  char kind = static_cast<char>(b[1]);
  in.get();
  in.get();
  PnmParser header(in);
  uint64_t width = 0, height = 0, maxValue = 1;
  if (!pnmHeader(header, kind, &width, &height, &maxValue)) return 0;
  bool color = kind == '3' || kind == '6';
  return width * height * (maxValue > 255 ? 6 : color ? 3 : 1);
}

bool readImageStream(std::FILE* file, Image* image, std::string* error, const RowListener* listener) {
  InputBytes in(file);
  size_t n = 0;
  const uint8_t* start = in.look(8, &n);
  if (in.failed()) {
    *error = "read failed";
    return false;
  }
  if (n == 0) {
    *error = "empty file";
    return false;
  }
  bool read;
  if (isPng(start, n)) {
    read = readPng(in, image, error, listener);
  } else if (isPnm(start, n)) {
    read = readPnm(in, image, error);
    if (read && listener) announceWhole(*image, *listener);
  } else {
    *error = "not a PBM, PGM, PPM or PNG image";
    return false;
  }
  if (!read && in.failed()) *error = "read failed";
  return read;
}

bool readImage(const std::string& path, Image* image, std::string* error, const RowListener* listener) {
  // Standard input bypasses InputFile, whose destructor would close it.
  if (path == "-") return readImageStream(stdin, image, error, listener);
  InputFile file(path);
  if (!file.file) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  return readImageStream(file.file, image, error, listener);
}

bool readInputImage(const std::string& input, const std::string& target, Image* image, std::string* error,
                    const RowListener* listener) {
  *error = inputProblem(input, target);
  // An empty string from inputProblem means no objection; otherwise the input is not opened here
  // and *image stays as it was.
  if (!error->empty()) return false;
  return readImage(input, image, error, listener);
}

}  // namespace pntgtool
