// The tool's own PNG decoder against libpng. Every fixture is written here:
// rows filtered with a different filter type from row to row, deflated with
// zlib and cut into IDAT chunks as the case says. Each is decoded by libpng
// (the reference) and by the tool's reader, which must agree: the same
// pixels when libpng reads the file, a failure that says "damaged PNG" when
// it does not. Damaged files are made from sound ones: cut at every length,
// each byte flipped, a bad filter type, rows missing, data past the rows.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/image_read.h"
#include "formats/png/png_decoder.h"
#include "formats/png/png_rows.h"
#include "fuzz/tool_input.h"

namespace {

using pntg::tool::Image;
using pntg::tool::PngSamples;
using Bytes = std::vector<uint8_t>;

// ------------------------------------------------------------ fixtures --

struct Fixture {
  uint32_t width = 1, height = 1;
  int depth = 8, colorType = PNG_COLOR_TYPE_RGB;
  Bytes transparent;         // tRNS data, none when empty
  size_t idatBytes = 0;      // data of each IDAT chunk; 0: one chunk
  bool emptyIdats = false;   // a zero-length IDAT before each
  bool palette = false;      // a suggested palette (PLTE) before the data
  int badFilterRow = -1;     // the row whose filter type is 5
  uint32_t rowsWritten = 0;  // rows in the stream; 0: all
  size_t extraBytes = 0;     // inflated bytes past the last row
  bool unfinished = false;   // the zlib stream never ends
  bool badAdler = false;
  int windowInfo = 7;  // the window the zlib header names: 2^(8 + this) bytes
  bool presetDictionary = false, badHeaderCheck = false;
  bool textAfterIdat = false;  // an ancillary chunk between the data and IEND
};

uint32_t channelsOf(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // grey, palette
  }
}

void put32(Bytes* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

void chunk(Bytes* out, const char* type, const Bytes& data) {
  put32(out, uint32_t(data.size()));
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  put32(out, uint32_t(crc32(0, out->data() + start, uInt(out->size() - start))));
}

int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Row y's stored bytes: gradients, a pattern and noise, so that every
// filter has something to predict and something it cannot.
Bytes rowOf(const Fixture& f, uint32_t y, size_t rowBytes) {
  Bytes row(rowBytes);
  uint32_t noise = y * 2654435761u + 1;
  for (size_t i = 0; i < rowBytes; ++i) {
    noise = noise * 1103515245u + 12345u;
    row[i] = uint8_t(i * 3 + y * 5 + ((i / 7 + y) % 3) * 40 + (noise >> 28));
  }
  // Some pixels the transparent colour, some alpha 0 and full.
  if (!f.transparent.empty() && rowBytes >= f.transparent.size() && y % 2 == 0) {
    const size_t samples = f.transparent.size() / 2, sampleBytes = size_t(f.depth / 8);
    for (size_t s = 0; s < samples; ++s)
      for (size_t b = 0; b < sampleBytes; ++b)
        row[s * sampleBytes + b] = f.transparent[2 * s + (sampleBytes == 2 ? b : 1)];
  }
  return row;
}

// The rows as stored: filter type y % 5 before each (Paeth, Sub, Up,
// Average and None in turn).
Bytes filteredRows(const Fixture& f) {
  const size_t bpp = channelsOf(f.colorType) * size_t(f.depth) / 8, rowBytes = bpp * f.width;
  Bytes out, prior(rowBytes, 0);
  const uint32_t rows = f.rowsWritten ? f.rowsWritten : f.height;
  for (uint32_t y = 0; y < rows; ++y) {
    const Bytes row = rowOf(f, y, rowBytes);
    const int type = int(y % 5);
    out.push_back(int(y) == f.badFilterRow ? 5 : uint8_t(type));
    for (size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
      const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
      out.push_back(uint8_t(row[i] - predicted));
    }
    prior = row;
  }
  for (size_t i = 0; i < f.extraBytes; ++i) out.push_back(uint8_t(i));
  return out;
}

Bytes deflated(const Fixture& f, const Bytes& raw) {
  z_stream z{};
  deflateInit(&z, 6);
  Bytes out(deflateBound(&z, uLong(raw.size())) + 64);
  z.next_in = const_cast<uint8_t*>(raw.data());
  z.avail_in = uInt(raw.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, f.unfinished ? Z_SYNC_FLUSH : Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (f.badAdler) out.back() ^= 1;
  // The header as the case names it, its check bits made right (or wrong).
  out[0] = uint8_t(f.windowInfo << 4 | Z_DEFLATED);
  out[1] = uint8_t((out[1] & 0xC0) | (f.presetDictionary ? 0x20 : 0));
  out[1] = uint8_t(out[1] + (31 - (out[0] << 8 | out[1]) % 31) % 31 + (f.badHeaderCheck ? 1 : 0));
  return out;
}

Bytes pngOf(const Fixture& f) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, header;
  put32(&header, f.width);
  put32(&header, f.height);
  header.insert(header.end(), {uint8_t(f.depth), uint8_t(f.colorType), 0, 0, 0});
  chunk(&png, "IHDR", header);
  chunk(&png, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
  if (f.palette) chunk(&png, "PLTE", {0, 0, 0, 255, 255, 255});
  if (!f.transparent.empty()) chunk(&png, "tRNS", f.transparent);
  const Bytes data = deflated(f, filteredRows(f));
  const size_t piece = f.idatBytes ? f.idatBytes : data.size();
  for (size_t at = 0; at < data.size(); at += piece) {
    if (f.emptyIdats) chunk(&png, "IDAT", {});
    chunk(&png, "IDAT", Bytes(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + piece))));
  }
  if (f.textAfterIdat) chunk(&png, "tEXt", {'a', 0, 'b'});
  chunk(&png, "IEND", {});
  return png;
}

// ----------------------------------------------------------- reference --

// libpng's decode: the rows of samples as libpng gives them, composed as
// the tool composes them. The window is always the largest, as the tool
// has it.
struct LibpngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const Bytes* file = nullptr;
  size_t at = 0;
  std::vector<uint8_t> rows;
  std::vector<png_bytep> pointers;
  PngSamples samples;
  uint32_t width = 0, height = 0;
  ~LibpngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

void PNGCBAPI readBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<LibpngRead*>(png_get_io_ptr(png));
  if (r->file->size() - r->at < count) png_error(png, "truncated");
  std::memcpy(out, r->file->data() + r->at, count);
  r->at += count;
}
void PNGCBAPI jumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PNGCBAPI ignoreWarning(png_structp, png_const_charp) {}

bool decodeWithLibpng(LibpngRead* r) {
  if (setjmp(png_jmpbuf(r->png))) return false;
  png_set_read_fn(r->png, r, readBytes);
  png_set_option(r->png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);  // as the tool
  png_read_info(r->png, r->info);
  int interlace;
  png_get_IHDR(r->png, r->info, &r->width, &r->height, &r->samples.bitDepth, &r->samples.colorType, &interlace, nullptr,
               nullptr);
  png_color_16p transparent = nullptr;
  if (png_get_tRNS(r->png, r->info, nullptr, nullptr, &transparent) && transparent) {
    r->samples.hasTransparentColor = true;
    r->samples.transparent = *transparent;
  }
  const size_t rowBytes = png_get_rowbytes(r->png, r->info);
  r->rows.assign(rowBytes * r->height, 0);
  for (uint32_t y = 0; y < r->height; ++y) r->pointers.push_back(r->rows.data() + rowBytes * y);
  png_read_image(r->png, r->pointers.data());
  return true;
}

// The image libpng's rows make, or false when libpng fails on the file.
bool libpngImage(const Bytes& file, Image* image) {
  LibpngRead r;
  r.file = &file;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, ignoreWarning);
  r.info = png_create_info_struct(r.png);
  if (!decodeWithLibpng(&r)) return false;
  *image = pntg::tool::imageShape(int32_t(r.width), int32_t(r.height), pntg::tool::composedLayout(r.samples));
  image->pixels.resize(size_t(image->stride) * r.height);
  const size_t rowBytes = r.rows.size() / r.height;
  for (uint32_t y = 0; y < r.height; ++y)
    pntg::tool::composeRow(r.samples, r.rows.data() + y * rowBytes, image->pixels.data() + y * image->stride,
                           int32_t(r.width));
  return true;
}

// ------------------------------------------------------------- checks --

// The tool's reader on the file, given as a stream of unknown length and
// as a file of known length; each way must give the same answer.
bool toolImage(const Bytes& file, Image* image, std::string* error) {
  std::FILE* streams[2] = {fmemopen(const_cast<uint8_t*>(file.data()), file.size(), "rb"),
                           pntg::fuzz::knownLengthFile(file.data(), file.size())};
  bool read[2] = {};
  for (int i = 0; i < 2; ++i) {
    Image got;
    read[i] = pntg::tool::readImageStream(streams[i], &got, error);
    std::fclose(streams[i]);
    if (i == 0) {
      *image = std::move(got);
    } else if (read[0] && read[1]) {
      EXPECT_TRUE(got.pixels == image->pixels) << "read as a file of known length";
    }
  }
  EXPECT_EQ(read[0], read[1]) << "as a stream and as a file: " << *error;
  return read[0];
}

// The tool and libpng agree on the file: the same image, or both fail
// (the tool saying that the PNG is damaged).
void expectAsLibpng(const Bytes& file, const std::string& what) {
  Image want, have;
  std::string error;
  const bool libpngReads = libpngImage(file, &want);
  const bool toolReads = toolImage(file, &have, &error);
  ASSERT_EQ(toolReads, libpngReads) << what << ": " << error;
  if (!toolReads) {
    EXPECT_EQ(error.rfind("damaged PNG: ", 0), 0u) << what << ": " << error;
    return;
  }
  EXPECT_EQ(have.layout, want.layout) << what;
  EXPECT_EQ(have.width, want.width) << what;
  EXPECT_EQ(have.stride, want.stride) << what;
  EXPECT_TRUE(have.pixels == want.pixels) << what << ": the pixels differ from libpng's";
}

std::string describe(const Fixture& f) {
  return std::to_string(f.width) + " x " + std::to_string(f.height) + ", colour type " + std::to_string(f.colorType) +
         ", " + std::to_string(f.depth) + " bits" + (f.transparent.empty() ? "" : ", tRNS");
}

// Every colour type and depth decoded here, at widths from one pixel to odd
// ones past the 16-byte steps, one row and several.
TEST(PngDecoder, DecodesAsLibpng) {
  for (int colorType : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA})
    for (int depth : {8, 16})
      for (uint32_t width : {1u, 2u, 3u, 5u, 17u, 33u})
        for (uint32_t height : {1u, 11u}) {
          Fixture f;
          f.width = width, f.height = height, f.depth = depth, f.colorType = colorType;
          expectAsLibpng(pngOf(f), describe(f));
        }
}

TEST(PngDecoder, ChunkLayoutsAndTransparency) {
  struct Case {
    const char* name;
    Fixture f;
  };
  auto with = [](auto change) {
    Fixture f;
    f.width = 13, f.height = 9;
    change(f);
    return f;
  };
  const Case cases[] = {
      {"IDATs of 1 byte", with([](Fixture& f) { f.idatBytes = 1; })},
      {"IDATs of 7 bytes after empty ones", with([](Fixture& f) { f.idatBytes = 7, f.emptyIdats = true; })},
      {"a suggested palette", with([](Fixture& f) { f.palette = true; })},
      {"an ancillary chunk after the data", with([](Fixture& f) { f.textAfterIdat = true; })},
      {"grey tRNS", with([](Fixture& f) {
         f.colorType = PNG_COLOR_TYPE_GRAY, f.transparent = {0, 16};
       })},
      {"colour tRNS", with([](Fixture& f) { f.transparent = {0, 30, 0, 40, 0, 50}; })},
      {"16-bit colour tRNS", with([](Fixture& f) { f.depth = 16, f.transparent = {3, 30, 2, 40, 1, 50}; })},
      {"tRNS of the wrong length", with([](Fixture& f) {
         f.transparent = {0, 30};
       })},
      {"tRNS beside alpha", with([](Fixture& f) {
         f.colorType = PNG_COLOR_TYPE_RGB_ALPHA, f.transparent = {0, 1};
       })},
      {"data past the last row", with([](Fixture& f) { f.extraBytes = 100; })},
      {"a stream that never ends", with([](Fixture& f) { f.unfinished = true; })},
      {"a bad Adler-32", with([](Fixture& f) { f.badAdler = true; })},
      {"a bad Adler-32 in IDATs of its own", with([](Fixture& f) { f.badAdler = true, f.idatBytes = 1; })},
      {"a zlib header check that fails", with([](Fixture& f) { f.badHeaderCheck = true; })},
      {"a preset dictionary", with([](Fixture& f) { f.presetDictionary = true; })},
      {"a window too large", with([](Fixture& f) { f.windowInfo = 8; })},
      {"a window smaller than the distances", with([](Fixture& f) { f.windowInfo = 0, f.width = 200; })},
      {"too few rows", with([](Fixture& f) { f.rowsWritten = 8; })},
      {"a bad filter type", with([](Fixture& f) { f.badFilterRow = 4; })},
  };
  for (const Case& c : cases) expectAsLibpng(pngOf(c.f), c.name);
}

// Cut at every length, and every byte after the signature flipped in its
// lowest bit and in the bit that makes a letter lower case.
TEST(PngDecoder, DamageEndsAsInLibpng) {
  Fixture f;
  f.width = 6, f.height = 5, f.colorType = PNG_COLOR_TYPE_GRAY, f.transparent = {0, 9}, f.idatBytes = 40;
  const Bytes sound = pngOf(f);
  for (size_t cut = 8; cut < sound.size(); ++cut)
    expectAsLibpng(Bytes(sound.begin(), sound.begin() + long(cut)), "cut at " + std::to_string(cut));
  Bytes junk = sound;
  junk.insert(junk.end(), {'j', 'u', 'n', 'k'});
  expectAsLibpng(junk, "junk after IEND");
  for (size_t at = 8; at < sound.size(); ++at)
    for (uint8_t bit : {0x01, 0x20}) {
      Bytes flipped = sound;
      flipped[at] ^= bit;
      expectAsLibpng(flipped, "byte " + std::to_string(at) + " flipped by " + std::to_string(bit));
    }
}

// An image large enough that a second thread undoes its filters, sound and
// damaged late (while that thread is busy), and its rows announced in order.
TEST(PngDecoder, LargeImagesOnTwoThreads) {
  Fixture f;
  f.width = 1001, f.height = 400, f.idatBytes = 8000;
  ASSERT_GE(uint64_t{f.height} * (3 * f.width + 1), pntg::tool::kThreadedPngBytes);
  const Bytes sound = pngOf(f);
  expectAsLibpng(sound, "sound");
  expectAsLibpng(Bytes(sound.begin(), sound.begin() + long(sound.size() * 3 / 4)), "cut short");
  Fixture bad = f;
  bad.badFilterRow = 350;
  expectAsLibpng(pngOf(bad), "a bad filter type late");
  Bytes badCrc = sound;
  badCrc[badCrc.size() - 14] ^= 1;  // the last IDAT's CRC, before IEND's 12 bytes
  expectAsLibpng(badCrc, "a bad CRC late");

  std::vector<int32_t> announced;
  bool begun = false;
  pntg::tool::RowListener listener{[&](const Image&) { begun = true; },
                                   [&](int32_t rows) { announced.push_back(rows); }};
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(sound.data()), sound.size(), "rb");
  pntg::tool::InputBytes in(stream);
  Image image;
  std::string error;
  std::optional<bool> read = pntg::tool::decodeCommonPng(in, &image, &error, &listener);
  std::fclose(stream);
  ASSERT_TRUE(read && *read) << error;
  EXPECT_TRUE(begun);
  ASSERT_FALSE(announced.empty());
  EXPECT_EQ(announced.back(), 400);
  for (size_t i = 1; i < announced.size(); ++i) EXPECT_LT(announced[i - 1], announced[i]);
}

// Kinds left to libpng: nothing is read of them here.
TEST(PngDecoder, OtherKindsAreLeftToLibpng) {
  for (auto [depth, colorType] : {std::pair{4, PNG_COLOR_TYPE_GRAY}, std::pair{8, PNG_COLOR_TYPE_PALETTE}}) {
    Fixture f;
    f.depth = depth, f.colorType = colorType;
    Bytes file = pngOf(f);
    std::FILE* stream = fmemopen(file.data(), file.size(), "rb");
    pntg::tool::InputBytes in(stream);
    Image image;
    std::string error;
    EXPECT_FALSE(pntg::tool::decodeCommonPng(in, &image, &error, nullptr)) << depth << " bits, type " << colorType;
    EXPECT_EQ(in.get(), 0x89);
    std::fclose(stream);
  }
}

}  // namespace
