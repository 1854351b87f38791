// PBM, PGM and PPM, plain and raw, up to 16 bits a sample.
//
//   P1 / P4  PBM, plain digits / raw bits (1 = black, rows padded to bytes)
//   P2 / P5  PGM, plain numbers / raw samples
//   P3 / P6  PPM, plain numbers / raw red, green, blue samples
// The header is the magic, width, height and (but for PBM) the largest
// sample value, separated by white space, with '#' comments to the end of a
// line; one white-space byte ends it. Raw samples are one byte up to a
// largest value of 255, else two bytes, big-endian.
#include <cctype>
#include <cstring>
#include <optional>

#include "formats/image_readers.h"

namespace pntg::tool {
namespace {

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
  image->pixels.resize(size_t(image->stride) * size_t(y + 1), 0);
  return image->pixels.data() + size_t(y) * image->stride;
}

bool readPbm(PnmParser& in, bool raw, int32_t width, int32_t height, Image* image, std::string* error) {
  *image = imageShape(width, height, PixelLayout::Bilevel);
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
  const std::string exceeds = std::string("a sample exceeds the largest value in ") + kind + " data";
  const uint32_t top = maxValue > 255 ? 65535 : 255;
  const auto scaled = [top, maxValue](uint32_t v) { return (v * top + maxValue / 2) / maxValue; };
  bool wide = maxValue > 255;
  PixelLayout layout = wide ? PixelLayout::Rgb48 : color ? PixelLayout::Rgb24 : PixelLayout::Gray8;
  uint32_t outBytes = wide ? 6 : color ? 3 : 1;
  if (refuseImageSize(uint64_t(width), uint64_t(height), layout, error)) return false;
  *image = imageShape(width, height, layout);
  if (raw && !in.endOfHeader()) {
    *error = std::string("damaged ") + kind + " header";
    return false;
  }
  const int channels = color ? 3 : 1;
  const uint64_t samples = uint64_t(width) * uint64_t(height) * uint64_t(channels);
  PixelBytes data;
  if (raw) {
    if (!in.input().readAppending(size_t(samples) * (wide ? 2 : 1), &data)) {
      *error = damaged;
      return false;
    }
    // 8-bit samples that use the whole range are the image's pixels as they
    // stand; samples that take as many bytes in the image as in the file
    // (all but 16-bit grey, which the image holds as colour) are scaled
    // where they are, so that the file's data is not held besides the image.
    if (maxValue == 255) {
      image->pixels = std::move(data);
      return true;
    }
    if (color || !wide) {
      for (size_t i = 0; i < size_t(samples); ++i) {
        uint8_t* at = data.data() + (wide ? 2 * i : i);
        const uint32_t v = wide ? uint32_t{at[0]} << 8 | at[1] : at[0];
        if (v > maxValue) {
          *error = exceeds;
          return false;
        }
        if (wide) {
          const uint16_t native = uint16_t(scaled(v));
          std::memcpy(at, &native, 2);
        } else {
          at[0] = uint8_t(scaled(v));
        }
      }
      image->pixels = std::move(data);
      return true;
    }
  } else if (!plainDataCanBeThere(in.input(), samples, 2)) {
    *error = damaged;
    return false;
  }
  const bool reserved = raw || in.input().bytesLeft().has_value();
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
          *error = exceeds;
          return false;
        }
        sample[c] = scaled(sample[c]);
      }
      if (!color) sample[1] = sample[2] = sample[0];
      storeSamples(out, sample, wide, outBytes);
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
  if (refuseImageSize(width, height, PixelLayout::Bilevel, error)) return false;
  bool raw = kind >= '4';
  int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  if (kind == '1' || kind == '4') return readPbm(in, raw, w, h, image, error);
  return readGrayOrColor(in, raw, kind == '3' || kind == '6', w, h, static_cast<uint32_t>(maxValue), image, error);
}

bool recognisesPnm(Bytes start) { return start.size() >= 2 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6'; }

// The size from the header's numbers.
uint64_t pnmPixelBytes(InputBytes& in) {
  in.get();
  const char kind = static_cast<char>(in.get());
  PnmParser header(in);
  uint64_t width = 0, height = 0, maxValue = 1;
  if (!pnmHeader(header, kind, &width, &height, &maxValue)) return 0;
  const bool color = kind == '3' || kind == '6';
  return width * height * (maxValue > 255 ? 6 : color ? 3 : 1);
}

bool readPnmImage(InputBytes& in, Image* image, std::string* error, const RowListener* listener) {
  if (!readPnm(in, image, error)) return false;
  if (listener) announceWhole(*image, *listener);
  return true;
}

}  // namespace

const ImageReader kPnmReader = {recognisesPnm, readPnmImage, pnmPixelBytes};

}  // namespace pntg::tool
