// Readers of netpbm and PNG images.
#include "tools/image_read.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "tools/file_kinds.h"
#include "tools/image_readers.h"
#include "tools/png_errors.h"
#include "tools/report.h"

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

Image blankImage(int32_t width, int32_t height, PixelLayout layout, uint32_t bytesPerPixel) {
  Image image;
  image.width = width;
  image.height = height;
  image.layout = layout;
  image.stride = layout == PixelLayout::Bilevel ? (static_cast<uint32_t>(width) + 7) / 8
                                                : static_cast<uint32_t>(width) * bytesPerPixel;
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
  explicit PnmParser(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  // A decimal number after white space and comments; false at a non-digit.
  bool number(uint64_t* value) {
    skipSpace();
    if (at_ >= bytes_.size() || !std::isdigit(bytes_[at_])) return false;
    uint64_t v = 0;
    while (at_ < bytes_.size() && std::isdigit(bytes_[at_])) {
      v = v * 10 + (bytes_[at_++] - '0');
      if (v > UINT32_MAX) return false;
    }
    *value = v;
    return true;
  }
  // A plain PBM digit: '0' or '1', with or without space around it.
  bool bit(int* value) {
    skipSpace();
    if (at_ >= bytes_.size() || (bytes_[at_] != '0' && bytes_[at_] != '1')) return false;
    *value = bytes_[at_++] - '0';
    return true;
  }
  // The single white-space byte that ends a raw header.
  bool endOfHeader() {
    if (at_ >= bytes_.size() || !std::isspace(bytes_[at_])) return false;
    ++at_;
    return true;
  }
  bool rawSample(bool wide, uint32_t* value) {
    if (at_ + (wide ? 2 : 1) > bytes_.size()) return false;
    *value = wide ? uint32_t{bytes_[at_]} << 8 | bytes_[at_ + 1] : bytes_[at_];
    at_ += wide ? 2 : 1;
    return true;
  }
  const uint8_t* rawBytes(size_t count) {
    if (at_ + count > bytes_.size()) return nullptr;
    const uint8_t* p = bytes_.data() + at_;
    at_ += count;
    return p;
  }

 private:
  void skipSpace() {
    while (at_ < bytes_.size()) {
      if (bytes_[at_] == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n' && bytes_[at_] != '\r') ++at_;
      } else if (std::isspace(bytes_[at_])) {
        ++at_;
      } else {
        break;
      }
    }
  }

  const std::vector<uint8_t>& bytes_;
  size_t at_ = 2;  // after the magic
};

bool readPbm(PnmParser& in, bool raw, int32_t width, int32_t height, Image* image, std::string* error) {
  *image = blankImage(width, height, PixelLayout::Bilevel, 0);
  if (raw && !in.endOfHeader()) {
    *error = "damaged PBM header";
    return false;
  }
  if (raw) {
    // Raw rows are whole bytes, as the image keeps them: one copy, then the
    // bits past the width cleared.
    const uint8_t* bits = in.rawBytes(image->pixels.size());
    if (!bits) {
      *error = "truncated PBM data";
      return false;
    }
    std::memcpy(image->pixels.data(), bits, image->pixels.size());
    for (int32_t y = 0; y < height && width % 8; ++y)
      image->pixels[size_t(y) * image->stride + image->stride - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    return true;
  }
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image->pixels.data() + size_t(y) * image->stride;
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
  bool wide = maxValue > 255;
  PixelLayout layout = wide ? PixelLayout::Rgb48 : color ? PixelLayout::Rgb24 : PixelLayout::Gray8;
  uint32_t outBytes = wide ? 6 : color ? 3 : 1;
  if (sizeProblem(uint64_t(width), uint64_t(height), outBytes * 8, error)) return false;
  *image = blankImage(width, height, layout, outBytes);
  if (raw && !in.endOfHeader()) {
    *error = std::string("damaged ") + kind + " header";
    return false;
  }
  uint32_t top = wide ? 65535 : 255;
  int channels = color ? 3 : 1;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = image->pixels.data() + size_t(y) * image->stride;
    for (int32_t x = 0; x < width; ++x) {
      uint32_t sample[3];
      for (int c = 0; c < channels; ++c) {
        uint64_t plain = 0;
        bool ok = raw ? in.rawSample(wide, &sample[c]) : in.number(&plain);
        if (!raw) sample[c] = static_cast<uint32_t>(plain);
        if (!ok) {
          *error = std::string("truncated or damaged ") + kind + " data";
          return false;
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

bool readPnm(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
  char kind = static_cast<char>(bytes[1]);
  PnmParser in(bytes);
  uint64_t width = 0, height = 0, maxValue = 1;
  bool pbm = kind == '1' || kind == '4';
  if (!in.number(&width) || !in.number(&height) || (!pbm && !in.number(&maxValue))) {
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
  if (pbm) return readPbm(in, raw, w, h, image, error);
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


struct PngSource {
  const std::vector<uint8_t>* bytes;
  size_t at;
};
void PNGCBAPI pngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->at + count > source->bytes->size()) png_error(png, "truncated PNG data");
  std::memcpy(out, source->bytes->data() + source->at, count);
  source->at += count;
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
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;
  bool hasTransparentColor = false;
  png_color_16 transparent{};
  bool direct = false;  // the rows were read straight into the image
};

// Opaque 8-bit colour and grey rows are the image's pixels as they stand.
bool isDirect(const PngRows& rows) {
  return (rows.colorType == PNG_COLOR_TYPE_RGB || rows.colorType == PNG_COLOR_TYPE_GRAY) && rows.bitDepth == 8 &&
         !rows.hasTransparentColor;
}

// Rows announced every this many, so a consumer neither waits long nor
// wakes for every row.
constexpr int32_t kRowsPerAnnouncement = 16;

// Everything that can longjmp lives here, working only on heap objects.
bool decodePng(PngReader* r, PngSource* source, PngRows* rows, Image* image, const RowListener* listener) {
  if (setjmp(r->errors.jump)) return false;
  png_set_read_fn(r->png, source, pngRead);
  png_read_info(r->png, r->info);
  png_uint_32 width, height;
  int bitDepth, colorType, interlace;
  png_get_IHDR(r->png, r->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  std::string sizeError;
  if (sizeProblem(width, height, 64, &sizeError)) png_error(r->png, sizeError.c_str());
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
    std::vector<png_bytep> pointers(height);
    for (png_uint_32 y = 0; y < height; ++y) pointers[y] = rows->data.data() + rows->rowBytes * y;
    png_read_image(r->png, pointers.data());
  }
  png_read_end(r->png, nullptr);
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

bool readPng(const std::vector<uint8_t>& bytes, Image* image, std::string* error, const RowListener* listener) {
  auto reader = std::make_unique<PngReader>();
  reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader->errors, pngError, pngWarning);
  reader->info = reader->png ? png_create_info_struct(reader->png) : nullptr;
  if (!reader->info) {
    *error = "out of memory";
    return false;
  }
  auto source = std::make_unique<PngSource>(PngSource{&bytes, 0});
  auto rows = std::make_unique<PngRows>();
  if (!decodePng(reader.get(), source.get(), rows.get(), image, listener)) {
    *error = "damaged PNG: " + reader->errors.message;
    return false;
  }
  // Rows read straight into the image were announced as they came.
  if (!rows->direct) {
    pngImage(*rows, image);
    if (listener) announceWhole(*image, *listener);
  }
  return true;
}

bool isPnm(const std::vector<uint8_t>& b) { return b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6'; }
bool isPng(const std::vector<uint8_t>& b) { return b.size() >= 8 && png_sig_cmp(b.data(), 0, 8) == 0; }

// Reads up to `count` bytes from the start of a file.
std::vector<uint8_t> fileStart(const std::string& path, size_t count) {
  std::vector<uint8_t> bytes(count);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return {};
  bytes.resize(std::fread(bytes.data(), 1, count, in));
  std::fclose(in);
  return bytes;
}


// The readers of the other formats, tried in turn by content.
constexpr const ImageReader* kReaders[] = {&kJpegReader, &kGifReader, &kTiffReader, &kWebpReader, &kBmpReader,
                                           &kPamReader};

const ImageReader* readerFor(Bytes start) {
  for (const ImageReader* reader : kReaders)
    if (reader->recognises(start)) return reader;
  return nullptr;
}

}  // namespace

void announceWhole(const Image& image, const RowListener& listener) {
  listener.begin(image);
  listener.rowsRead(image.height);
}

uint64_t imageBytes(const std::string& path) {
  // The header of a PNG is its IHDR chunk at byte 8: width, height, bit
  // depth, colour type; a netpbm header ends within its first few hundred bytes.
  std::vector<uint8_t> bytes = fileStart(path, 4096);
  if (isPng(bytes) && bytes.size() >= 26) {
    uint64_t pixels = uint64_t{bigEndian32(&bytes[16])} * bigEndian32(&bytes[20]);
    bool color = bytes[25] & PNG_COLOR_MASK_COLOR && bytes[25] != PNG_COLOR_TYPE_PALETTE;
    return pixels * (bytes[24] == 16 ? 6 : color ? 3 : 1);
  }
  if (const ImageReader* reader = readerFor(bytes)) return reader->pixelBytes ? reader->pixelBytes(bytes) : 0;
  if (!isPnm(bytes)) return 0;
  PnmParser in(bytes);
  uint64_t width = 0, height = 0, maxValue = 1;
  bool pbm = bytes[1] == '1' || bytes[1] == '4';
  if (!in.number(&width) || !in.number(&height) || (!pbm && !in.number(&maxValue))) return 0;
  bool color = bytes[1] == '3' || bytes[1] == '6';
  return width * height * (maxValue > 255 ? 6 : color ? 3 : 1);
}

bool readImage(const std::string& path, Image* image, std::string* error, const RowListener* listener) {
  const bool standardInput = path == "-";
  std::FILE* in = standardInput ? stdin : std::fopen(path.c_str(), "rb");
  if (!in) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  // Read in steps that double, so a file of any size costs few copies.
  std::vector<uint8_t> bytes(1 << 16);
  size_t filled = 0;
  for (size_t n; (n = std::fread(bytes.data() + filled, 1, bytes.size() - filled, in)) > 0;) {
    filled += n;
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
  }
  bytes.resize(filled);
  bool failed = std::ferror(in);
  if (!standardInput) std::fclose(in);
  if (failed) {
    *error = "read failed";
    return false;
  }
  if (bytes.empty()) {
    *error = "empty file";
    return false;
  }
  if (isPng(bytes)) return readPng(bytes, image, error, listener);
  if (isPnm(bytes)) {
    if (!readPnm(bytes, image, error)) return false;
    if (listener) announceWhole(*image, *listener);
    return true;
  }
  if (const ImageReader* reader = readerFor(bytes)) return reader->read(bytes, image, error, listener);
  *error = "not an image of a format the tool reads (" + readableFormats() + ")";
  return false;
}

bool readInputImage(const std::string& input, const std::string& target, Image* image, std::string* error,
                    const RowListener* listener) {
  *error = inputProblem(input);
  if (!error->empty()) return false;
  std::error_code ec;
  if (input != "-" && std::filesystem::equivalent(input, target, ec)) {
    *error = "the output " + target + " would overwrite the input";
    return false;
  }
  return readImage(input, image, error, listener);
}

}  // namespace pntgtool
