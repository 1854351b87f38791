// PNG (through libpng) and netpbm writers.
#include "formats/image_write.h"

#include <png.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "formats/png/png_errors.h"
#include "io/file_kinds.h"

namespace pntg::tool {
namespace {

constexpr png_size_t kPngBufferBytes = 64 * 1024;

// The rows of an image held whole.
class PixelRows : public ImageRows {
 public:
  explicit PixelRows(const Image& image) : image_(image) {}
  const uint8_t* row(int32_t y, std::string*) override { return image_.pixels.data() + size_t(y) * image_.stride; }
  const uint8_t* block() override { return image_.pixels.data(); }

 private:
  const Image& image_;
};

using Writer = bool (*)(std::FILE*, const Image&, ImageRows&, const WriteOptions&, std::string*);

// What a failed write of the stream says, with the system's reason.
std::string writeFailure() { return std::string("write failed: ") + std::strerror(errno); }

// Writes every row of the image through `fill`, which turns a row of the
// image into `line` bytes of the file.
bool writeRows(std::FILE* out, const Image& image, ImageRows& rows, std::vector<uint8_t> line,
               void (*fill)(const Image&, const uint8_t*, std::vector<uint8_t>&), std::string* error) {
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* in = rows.row(y, error);
    if (!in) return false;
    fill(image, in, line);
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
      *error = writeFailure();
      return false;
    }
  }
  return true;
}

// Whether the image is 16-bit colour whose every pixel is grey: how 16-bit
// grey input is held, and written back as 16-bit grey. False with a message
// in *error when a row cannot be had.
bool findGray48(const Image& image, ImageRows& rows, bool* gray48, std::string* error) {
  *gray48 = image.layout == PixelLayout::Rgb48;
  for (int32_t y = 0; y < image.height && *gray48; ++y) {
    const uint8_t* row = rows.row(y, error);
    if (!row) return false;
    for (int32_t x = 0; x < image.width && *gray48; ++x, row += 6)
      *gray48 = std::memcmp(row, row + 2, 2) == 0 && std::memcmp(row, row + 4, 2) == 0;
  }
  return true;
}

// The colours an image's pixels can have: whether every one is black or
// white (`bilevel`), or grey (`gray`). False with a message in *error when
// a row cannot be had.
bool colorKinds(const Image& image, ImageRows& rows, bool* bilevel, bool* gray, std::string* error) {
  *bilevel = image.layout == PixelLayout::Bilevel;
  if (!findGray48(image, rows, gray, error)) return false;
  *gray = *gray || *bilevel || image.layout == PixelLayout::Gray8;
  if (image.layout != PixelLayout::Indexed8) return true;
  *bilevel = *gray = true;
  for (const PaletteColor& c : image.palette) {
    const bool neutral = c.red == c.green && c.red == c.blue;
    *gray = *gray && neutral;
    *bilevel = *bilevel && neutral && (c.red == 0 || c.red == 255);
  }
  return true;
}

// Writes `header` and then `bytes` of `data` to the stream's file itself,
// in one system call where the file takes it, the stream flushed first: an
// image held whole is then neither copied into the stream's buffer nor
// written row by row.
bool writeDirect(std::FILE* out, const std::string& header, const uint8_t* data, size_t bytes, std::string* error) {
  if (std::fflush(out) != 0) {
    *error = writeFailure();
    return false;
  }
  iovec parts[2] = {{const_cast<char*>(header.data()), header.size()}, {const_cast<uint8_t*>(data), bytes}};
  iovec* next = parts;
  iovec* const end = parts + 2;
  while (next != end) {
    ssize_t put = ::writev(fileno(out), next, int(end - next));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *error = writeFailure();
      return false;
    }
    // A file may take fewer bytes than it was given: the rest goes again.
    size_t done = size_t(put);
    while (next != end && done >= next->iov_len) done -= next++->iov_len;
    if (next != end) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  return true;
}

// Raw PBM: "P4", width, height, then rows of whole bytes, 1 = black, for an
// image whose every colour is black or white.
bool pbmRows(std::FILE* out, const Image& image, ImageRows& rows, std::string* error) {
  const std::string header = "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
  const size_t lineBytes = (size_t(image.width) + 7) / 8;
  if (image.layout == PixelLayout::Bilevel && image.stride == lineBytes) {
    // The image's rows are the file's rows.
    if (const uint8_t* pixels = rows.block())
      return writeDirect(out, header, pixels, lineBytes * size_t(image.height), error);
  }
  std::fputs(header.c_str(), out);
  return writeRows(
      out, image, rows, std::vector<uint8_t>(lineBytes),
      [](const Image& im, const uint8_t* in, std::vector<uint8_t>& line) {
        if (im.layout == PixelLayout::Bilevel) {
          std::copy_n(in, line.size(), line.begin());
          return;
        }
        std::fill(line.begin(), line.end(), 0);
        for (int32_t x = 0; x < im.width; ++x) {
          if (colorAt(im, in, x).red == 0) line[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
      },
      error);
}

// Raw PGM: "P5", width, height, 255, then a grey byte per pixel, for an
// image whose every colour is grey.
bool pgmRows(std::FILE* out, const Image& image, ImageRows& rows, std::string* error) {
  const bool wide = image.layout == PixelLayout::Rgb48;
  std::fprintf(out, "P5\n%d %d\n%d\n", image.width, image.height, wide ? 65535 : 255);
  return writeRows(
      out, image, rows, std::vector<uint8_t>(size_t(image.width) * (wide ? 2 : 1)),
      [](const Image& im, const uint8_t* in, std::vector<uint8_t>& line) {
        for (int32_t x = 0; x < im.width; ++x) {
          if (im.layout == PixelLayout::Rgb48) {
            uint16_t v;
            std::memcpy(&v, in + 6 * size_t(x), 2);
            line[2 * size_t(x)] = uint8_t(v >> 8);
            line[2 * size_t(x) + 1] = uint8_t(v);
          } else {
            line[size_t(x)] = colorAt(im, in, x).red;
          }
        }
      },
      error);
}

// Raw PPM: "P6", width, height, the largest sample, then red, green, blue
// samples per pixel: bytes up to 255, big-endian pairs for 16-bit colour.
bool writePpm(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions&, std::string* error) {
  const bool wide = image.layout == PixelLayout::Rgb48;
  std::fprintf(out, "P6\n%d %d\n%d\n", image.width, image.height, wide ? 65535 : 255);
  return writeRows(
      out, image, rows, std::vector<uint8_t>(size_t(image.width) * (wide ? 6 : 3)),
      [](const Image& im, const uint8_t* in, std::vector<uint8_t>& line) {
        for (int32_t x = 0; x < im.width; ++x) {
          if (im.layout == PixelLayout::Rgb48) {
            for (int c = 0; c < 3; ++c) {
              uint16_t v;
              std::memcpy(&v, in + 6 * size_t(x) + 2 * c, 2);
              line[6 * size_t(x) + 2 * c] = uint8_t(v >> 8);
              line[6 * size_t(x) + 2 * c + 1] = uint8_t(v);
            }
          } else {
            const PaletteColor c = colorAt(im, in, x);
            line[3 * size_t(x)] = c.red, line[3 * size_t(x) + 1] = c.green, line[3 * size_t(x) + 2] = c.blue;
          }
        }
      },
      error);
}

bool writePbm(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions&, std::string* error) {
  bool bilevel, gray;
  if (!colorKinds(image, rows, &bilevel, &gray, error)) return false;
  if (!bilevel) {
    *error = "PBM holds only black-and-white images";
    return false;
  }
  return pbmRows(out, image, rows, error);
}

bool writePgm(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions&, std::string* error) {
  bool bilevel, gray;
  if (!colorKinds(image, rows, &bilevel, &gray, error)) return false;
  if (!gray) {
    *error = "PGM holds only grey images";
    return false;
  }
  return pgmRows(out, image, rows, error);
}

// PNM: the smallest of PBM, PGM and PPM that holds the image.
bool writePnm(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions& options, std::string* error) {
  bool bilevel, gray;
  if (!colorKinds(image, rows, &bilevel, &gray, error)) return false;
  if (bilevel) return pbmRows(out, image, rows, error);
  if (gray) return pgmRows(out, image, rows, error);
  return writePpm(out, image, rows, options, error);
}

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

struct FormatEntry {
  ImageFormatInfo info;
  Writer write;
};

const std::vector<FormatEntry>& formatTable() {
  static const std::vector<FormatEntry> table = {
      {{ImageFormat::Png, "png", ".png"}, writePng}, {{ImageFormat::Pbm, "pbm", ".pbm"}, writePbm},
      {{ImageFormat::Pgm, "pgm", ".pgm"}, writePgm}, {{ImageFormat::Ppm, "ppm", ".ppm"}, writePpm},
      {{ImageFormat::Pnm, "pnm", ".pnm"}, writePnm},
  };
  return table;
}

}  // namespace

int parsePngLevel(const std::string& value) {
  if (value.size() != 1 || value[0] < '0' || value[0] > '9') return -2;
  return value[0] - '0';
}

const std::vector<ImageFormatInfo>& imageFormats() {
  static const std::vector<ImageFormatInfo> formats = [] {
    std::vector<ImageFormatInfo> list;
    for (const FormatEntry& e : formatTable()) list.push_back(e.info);
    return list;
  }();
  return formats;
}

const ImageFormatInfo* formatByName(const std::string& name) {
  for (const ImageFormatInfo& f : imageFormats()) {
    if (lowerCase(name) == f.name) return &f;
  }
  return nullptr;
}

const ImageFormatInfo* formatByExtension(const std::string& path) {
  const FileKind* kind = kindByExtension(path);
  return kind ? formatByName(kind->name) : nullptr;
}

Option formatOption(const ImageFormatInfo** format, const char* help) {
  Option option{"format", 0, "FORMAT", [help] { return formatNames() + help; },
                [format](const std::string& value) {
                  *format = formatByName(value);
                  return *format ? std::string() : "unknown format '" + value + "' (" + formatNames() + ")";
                }};
  option.choices = [] { return splitChoices(formatNames()); };
  return option;
}

Option pngLevelOption(int* level) {
  return {"png-level", 0, "N",
          "zlib level 0 to 9 for PNG output (default: chosen for speed, run-length compression of 1-bit rows, "
          "about as small as level 6 and several times as fast)",
          [level](const std::string& value) {
            *level = parsePngLevel(value);
            return *level < 0 ? std::string("--png-level takes a number from 0 to 9") : std::string();
          }};
}

std::string formatExtensions() {
  std::string list;
  for (const ImageFormatInfo& f : imageFormats()) list += (list.empty() ? "" : ", ") + std::string(f.extension);
  return list;
}

std::string formatNames() {
  std::string names;
  for (const ImageFormatInfo& f : imageFormats()) {
    if (!names.empty()) names += '|';
    names += f.name;
  }
  return names;
}

bool writeImage(std::FILE* out, const Image& image, ImageFormat format, std::string* error,
                const WriteOptions& options) {
  PixelRows pixels(image);
  ImageRows& rows = options.rows ? *options.rows : pixels;
  for (const FormatEntry& e : formatTable()) {
    if (e.info.format == format) return e.write(out, image, rows, options, error);
  }
  *error = "unknown image format";
  return false;
}

}  // namespace pntg::tool
