// The raw netpbm writers: PBM for black and white, PGM for grey, PPM for any
// colours, and PNM, the smallest of the three that holds the image.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/image_writers.h"

namespace pntg::tool {
namespace {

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
bool ppmRows(std::FILE* out, const Image& image, ImageRows& rows, std::string* error) {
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

// The raw netpbm formats, from the fewest colours to the most.
enum class Netpbm { Pbm, Pgm, Ppm };

// Writes the image as the smallest of the formats from `least` to `most`
// that holds its colours; an image of more colours than `most` holds is
// refused. PPM holds every image: for it alone the colours are not looked
// at.
bool writeNetpbm(std::FILE* out, const Image& image, ImageRows& rows, Netpbm least, Netpbm most, std::string* error) {
  bool bilevel = false, gray = false;
  if (least != Netpbm::Ppm && !colorKinds(image, rows, &bilevel, &gray, error)) return false;
  const Netpbm needed = bilevel ? Netpbm::Pbm : gray ? Netpbm::Pgm : Netpbm::Ppm;
  if (needed > most) {
    *error = most == Netpbm::Pbm ? "PBM holds only black-and-white images" : "PGM holds only grey images";
    return false;
  }
  switch (std::max(needed, least)) {
    case Netpbm::Pbm: return pbmRows(out, image, rows, error);
    case Netpbm::Pgm: return pgmRows(out, image, rows, error);
    case Netpbm::Ppm: break;
  }
  return ppmRows(out, image, rows, error);
}

}  // namespace

bool writePbm(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions&, std::string* error) {
  return writeNetpbm(out, image, rows, Netpbm::Pbm, Netpbm::Pbm, error);
}

bool writePgm(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions&, std::string* error) {
  return writeNetpbm(out, image, rows, Netpbm::Pgm, Netpbm::Pgm, error);
}

bool writePpm(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions&, std::string* error) {
  return writeNetpbm(out, image, rows, Netpbm::Ppm, Netpbm::Ppm, error);
}

// PNM: the smallest of PBM, PGM and PPM that holds the image.
bool writePnm(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions&, std::string* error) {
  return writeNetpbm(out, image, rows, Netpbm::Pbm, Netpbm::Ppm, error);
}

}  // namespace pntg::tool
