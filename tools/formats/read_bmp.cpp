// BMP, read here (the format is small): 1, 4 and 8 bits a pixel with a
// palette, uncompressed or run-length packed (RLE8, RLE4), and 16, 24 and
// 32 bits a pixel, with channel masks (BITFIELDS) or the usual layouts.
//
//   0   "BM", file size, 4 reserved bytes, offset of the pixels    14 bytes
//   14  the information header, its size first:
//         12      OS/2 1.x: 16-bit width and height, planes, bits a pixel
//         40..124 Windows (and OS/2 2.x, 64): 32-bit width, height (negative:
//                 rows top first), planes, bits a pixel, compression, image
//                 size, resolutions, colours used, colours important; from
//                 52 on the red, green and blue masks, from 56 the alpha mask
//   then the masks of a 40-byte header with compression 3 (BITFIELDS) or 6
//   (ALPHABITFIELDS), and the palette: 3 bytes an entry (blue, green, red)
//   after a 12-byte header, else 4.
// Rows are padded to 4 bytes and stored bottom row first unless the height
// is negative. Images with palettes become indexed (a black-and-white
// palette bilevel), the others 24-bit RGB, alpha composed on white unless
// every alpha is 0 (files that leave the fourth byte unused).
#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/image_readers.h"

namespace pntg::tool {
namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;

struct BmpHeader {
  int64_t width = 0, height = 0;  // height as stored: negative for rows top first
  uint32_t bitsPerPixel = 0, compression = kRgb, colorsUsed = 0;
  uint32_t pixelsAt = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha
  bool masksGiven = false;
  size_t paletteAt = 0;
  uint32_t paletteEntryBytes = 4;
};

bool parseHeader(Bytes file, BmpHeader* h, std::string* error) {
  if (file.size() < 26) {
    *error = "truncated BMP header";
    return false;
  }
  h->pixelsAt = littleEndian32(&file[10]);
  const uint32_t infoSize = littleEndian32(&file[14]);
  if (infoSize < 12 || 14 + uint64_t{infoSize} > file.size()) {
    *error = "damaged or truncated BMP header";
    return false;
  }
  const uint8_t* info = &file[14];
  if (infoSize == 12) {
    h->width = littleEndian16(info + 4);
    h->height = littleEndian16(info + 6);
    h->bitsPerPixel = littleEndian16(info + 10);
    h->paletteEntryBytes = 3;
  } else {
    if (infoSize < 40) {
      *error = "damaged BMP header";
      return false;
    }
    h->width = int32_t(littleEndian32(info + 4));
    h->height = int32_t(littleEndian32(info + 8));
    h->bitsPerPixel = littleEndian16(info + 14);
    h->compression = littleEndian32(info + 16);
    h->colorsUsed = littleEndian32(info + 32);
    // Masks inside a longer header, or just after a 40-byte one.
    size_t masksAt = 0, maskCount = 0;
    if (infoSize >= 52) {
      masksAt = 14 + 40;
      maskCount = infoSize >= 56 ? 4 : 3;
    } else if (h->compression == kBitfields || h->compression == kAlphaBitfields) {
      masksAt = 14 + 40;
      maskCount = h->compression == kAlphaBitfields ? 4 : 3;
    }
    if (masksAt + 4 * maskCount > file.size()) {
      *error = "truncated BMP header";
      return false;
    }
    for (size_t i = 0; i < maskCount; ++i) h->masks[i] = littleEndian32(&file[masksAt + 4 * i]);
    h->masksGiven = h->compression == kBitfields || h->compression == kAlphaBitfields;
    if (infoSize == 40 && h->masksGiven) h->paletteAt = 14 + 40 + 4 * maskCount;
  }
  if (!h->paletteAt) h->paletteAt = 14 + infoSize;
  const uint32_t bpp = h->bitsPerPixel;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    *error = "a BMP of " + std::to_string(bpp) + " bits a pixel";
    return false;
  }
  const bool fits = h->compression == kRgb || (h->compression == kRle8 && bpp == 8) ||
                    (h->compression == kRle4 && bpp == 4) ||
                    ((h->compression == kBitfields || h->compression == kAlphaBitfields) && (bpp == 16 || bpp == 32));
  if (!fits || infoSize == 64) {  // OS/2 2.x numbers its compressions otherwise
    *error = "a BMP compression this reader does not know (" + std::to_string(h->compression) + ")";
    return false;
  }
  return true;
}

// The colours of the index pixels of 1, 4 and 8 bits, from the palette;
// entries it leaves out are black.
std::vector<PaletteColor> readPalette(Bytes file, const BmpHeader& h) {
  std::vector<PaletteColor> palette(256, PaletteColor{0, 0, 0});
  const uint32_t most = 1u << h.bitsPerPixel;
  const uint32_t count = std::min(h.colorsUsed ? h.colorsUsed : most, most);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = h.paletteAt + size_t(i) * h.paletteEntryBytes;
    if (at + 3 > file.size() || at + 3 > h.pixelsAt) break;
    palette[i] = {file[at + 2], file[at + 1], file[at]};
  }
  return palette;
}

// Whether a 1-bit image's palette is white and black (a row's bits are the
// bilevel image's, 1 black) or black and white (inverted); the image is
// then read as bilevel.
enum class TwoColours { WhiteBlack, BlackWhite, Other };
TwoColours twoColoursOf(const std::vector<PaletteColor>& palette) {
  auto is = [](const PaletteColor& c, uint8_t v) { return c.red == v && c.green == v && c.blue == v; };
  if (is(palette[0], 255) && is(palette[1], 0)) return TwoColours::WhiteBlack;
  if (is(palette[0], 0) && is(palette[1], 255)) return TwoColours::BlackWhite;
  return TwoColours::Other;
}

// A channel of a masked pixel scaled to 0..255.
struct Channel {
  uint32_t mask = 0, shift = 0, top = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    top = m >> shift;
  }
  uint32_t of(uint32_t pixel) const { return top ? (((pixel & mask) >> shift) * 255 + top / 2) / top : 0; }
};

// Row `stored` of the file's order is row `y` of the image.
int32_t imageRow(const BmpHeader& h, int64_t stored) {
  return int32_t(h.height < 0 ? stored : std::abs(h.height) - 1 - stored);
}

bool readUncompressed(Bytes file, const BmpHeader& h, Image* image, std::string* error) {
  const int32_t width = int32_t(h.width), height = int32_t(std::abs(h.height));
  const uint64_t rowBytes = (uint64_t(width) * h.bitsPerPixel + 31) / 32 * 4;
  if (h.pixelsAt + rowBytes * uint64_t(height) > file.size()) {
    *error = "truncated BMP data";
    return false;
  }
  const uint32_t bpp = h.bitsPerPixel;
  if (bpp <= 8) {
    std::vector<PaletteColor> palette = readPalette(file, h);
    const TwoColours two = bpp == 1 ? twoColoursOf(palette) : TwoColours::Other;
    if (two != TwoColours::Other) {
      *image = blankImage(width, height, PixelLayout::Bilevel);
      const uint8_t flip = two == TwoColours::WhiteBlack ? 0x00 : 0xFF;
      const uint8_t lastMask = width % 8 ? uint8_t(0xFF << (8 - width % 8)) : 0xFF;
      for (int64_t stored = 0; stored < height; ++stored) {
        const uint8_t* in = file.data() + h.pixelsAt + size_t(stored) * rowBytes;
        uint8_t* out = image->pixels.data() + size_t(imageRow(h, stored)) * image->stride;
        for (uint32_t i = 0; i < image->stride; ++i) out[i] = uint8_t(in[i] ^ flip);
        out[image->stride - 1] &= lastMask;
      }
      return true;
    }
    *image = blankImage(width, height, PixelLayout::Indexed8);
    image->palette = std::move(palette);
  } else {
    *image = blankImage(width, height, PixelLayout::Rgb24);
  }
  const uint32_t defaults16[4] = {0x7C00, 0x03E0, 0x001F, 0};
  const uint32_t defaults32[4] = {0xFF0000, 0xFF00, 0xFF, 0};
  const uint32_t* masks = h.masksGiven ? h.masks : bpp == 16 ? defaults16 : defaults32;
  // Plain 32-bit rows use the fourth byte for alpha only with a header that says so.
  const uint32_t alphaMask = h.masksGiven || h.compression == kRgb ? h.masks[3] : 0;
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(bpp == 32 ? alphaMask : 0);
  std::vector<uint8_t> alphas;
  if (alpha.top) alphas.resize(size_t(width) * size_t(height));
  for (int64_t stored = 0; stored < height; ++stored) {
    const uint8_t* in = file.data() + h.pixelsAt + size_t(stored) * rowBytes;
    const int32_t y = imageRow(h, stored);
    uint8_t* out = image->pixels.data() + size_t(y) * image->stride;
    for (int32_t x = 0; x < width; ++x) {
      if (bpp <= 8) {
        const uint32_t bit = uint32_t(x) * bpp;
        out[x] = uint8_t((in[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1));
      } else if (bpp == 24) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      } else {
        const uint32_t p = bpp == 16 ? littleEndian16(in + 2 * x) : littleEndian32(in + 4 * x);
        out[3 * x] = uint8_t(red.of(p));
        out[3 * x + 1] = uint8_t(green.of(p));
        out[3 * x + 2] = uint8_t(blue.of(p));
        if (alpha.top) alphas[size_t(y) * size_t(width) + size_t(x)] = uint8_t(alpha.of(p));
      }
    }
  }
  if (std::any_of(alphas.begin(), alphas.end(), [](uint8_t a) { return a != 0; })) {
    for (size_t i = 0; i < alphas.size(); ++i)
      for (int c = 0; c < 3; ++c)
        image->pixels[3 * i + size_t(c)] = uint8_t(onWhite(image->pixels[3 * i + size_t(c)], alphas[i], 255));
  }
  return true;
}

// RLE8 and RLE4: pairs of bytes, read from the bottom row up.
//   n v        n > 0: n pixels of v (RLE4: the two nibbles of v in turn)
//   0 0        end of the row      0 1  end of the image
//   0 2 dx dy  move right dx and up dy rows
//   0 n ...    n >= 3: n pixels as they are, padded to an even byte count
// Pixels the data skips keep index 0. Walks the codes, writing the pixels
// into *image when there is one and counting in *coded those the codes
// set; false with a message for data that ends before the image's last
// row is reached, by the end of the file or by an end-of-image code (a
// header over a few bytes of data cannot claim a picture of gigabytes that
// way).
bool walkRunLength(Bytes file, const BmpHeader& h, Image* image, uint64_t* coded, std::string* error) {
  const int32_t width = int32_t(h.width), height = int32_t(std::abs(h.height));
  const bool four = h.compression == kRle4;
  // 64 bits, so that a pixel offset near 4 GB cannot wrap the bounds checks.
  uint64_t at = h.pixelsAt;
  int64_t x = 0, stored = 0;
  auto put = [&](uint8_t index) {
    if (x < width && stored < height) image->pixels[size_t(imageRow(h, stored)) * image->stride + size_t(x)] = index;
    ++x;
  };
  auto truncated = [&] {
    *error = "truncated BMP data: the pixels end at row " + std::to_string(stored) + " of " + std::to_string(height);
    return false;
  };
  while (stored < height) {
    if (at + 2 > file.size()) return truncated();
    const uint8_t n = file[at], v = file[at + 1];
    at += 2;
    if (n > 0) {
      *coded += n;
      if (!image) {
        x += n;
      } else {
        for (uint32_t i = 0; i < n; ++i) put(four ? uint8_t(i % 2 ? v & 0x0F : v >> 4) : v);
      }
    } else if (v == 0) {
      x = 0;
      ++stored;
    } else if (v == 1) {
      // The end of the image may come in its last row only.
      return stored + 1 >= height || truncated();
    } else if (v == 2) {
      if (at + 2 > file.size()) return truncated();
      x += file[at];
      stored += file[at + 1];
      at += 2;
    } else {
      const size_t bytes = four ? (v + 1u) / 2 : v;
      if (at + bytes > file.size()) return truncated();
      *coded += v;
      if (!image) {
        x += v;
      } else {
        for (uint32_t i = 0; i < v; ++i)
          put(four ? uint8_t(i % 2 ? file[at + i / 2] & 0x0F : file[at + i / 2] >> 4) : file[at + i]);
      }
      at += bytes + (bytes & 1);
    }
  }
  return true;
}

// Moves and the end of the image skip any number of pixels in a few bytes:
// an image whose codes set fewer than one pixel in this many is damaged.
constexpr uint64_t kMostPixelsPerCoded = 256;

// The codes are walked once to see that they reach the last row and set
// enough of the image before it is made, then again into it.
bool readRunLength(Bytes file, const BmpHeader& h, Image* image, std::string* error) {
  uint64_t coded = 0;
  if (!walkRunLength(file, h, nullptr, &coded, error)) return false;
  const uint64_t pixels = uint64_t(h.width) * uint64_t(std::abs(h.height));
  if (refuseShortData("BMP", pixels, coded, kMostPixelsPerCoded, error)) return false;
  *image = blankImage(int32_t(h.width), int32_t(std::abs(h.height)), PixelLayout::Indexed8);
  image->palette = readPalette(file, h);
  coded = 0;
  return walkRunLength(file, h, image, &coded, error);
}

bool recognisesBmp(Bytes start) {
  if (start.size() < 18 || start[0] != 'B' || start[1] != 'M') return false;
  const uint32_t infoSize = littleEndian32(&start[14]);
  return infoSize == 12 || (infoSize >= 40 && infoSize <= 124);
}

bool readBmp(Bytes file, Image* image, std::string* error, const RowListener* listener) {
  BmpHeader h;
  if (!parseHeader(file, &h, error)) return false;
  if (h.width > INT32_MAX || h.height == INT32_MIN) {
    *error = "the image is too large";
    return false;
  }
  const bool bilevel = h.bitsPerPixel == 1 && twoColoursOf(readPalette(file, h)) != TwoColours::Other;
  const PixelLayout layout = bilevel               ? PixelLayout::Bilevel
                             : h.bitsPerPixel <= 8 ? PixelLayout::Indexed8
                                                   : PixelLayout::Rgb24;
  if (refuseImageSize(uint64_t(std::max<int64_t>(h.width, 0)), uint64_t(std::abs(h.height)), layout, error))
    return false;
  const bool ok = h.compression == kRle8 || h.compression == kRle4 ? readRunLength(file, h, image, error)
                                                                   : readUncompressed(file, h, image, error);
  if (!ok) return false;
  if (listener) announceWhole(*image, *listener);
  return true;
}

uint64_t bmpPixelBytes(Bytes start) {
  BmpHeader h;
  std::string error;
  if (!parseHeader(start, &h, &error)) return 0;
  return uint64_t(std::max<int64_t>(h.width, 0)) * uint64_t(std::abs(h.height)) * (h.bitsPerPixel <= 8 ? 1 : 3);
}

}  // namespace

const ImageReader kBmpReader = {recognisesBmp, readWholeFile<readBmp>, pixelBytesFromHeader<bmpPixelBytes>};

}  // namespace pntg::tool
