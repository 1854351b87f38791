// Input images as library bitmaps.
#include "imaging/image_bitmap.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "image/consumed_rows.h"
#include "pntg/os_memory.h"
#include "pntg/palette.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace pntg::tool {
namespace {

struct LayoutDepth {
  PixelLayout layout;
  int32_t bitsPerPixel;
};
constexpr LayoutDepth kDepths[] = {
    {PixelLayout::Bilevel, 1}, {PixelLayout::Gray8, 8},  {PixelLayout::Indexed8, 8},
    {PixelLayout::Rgb24, 24},  {PixelLayout::Rgb48, 48},
};

int32_t depthOf(PixelLayout layout) {
  for (const LayoutDepth& d : kDepths)
    if (d.layout == layout) return d.bitsPerPixel;
  return 0;
}

std::vector<ColorEntry> paletteOf(const Image& image) {
  switch (image.layout) {
    case PixelLayout::Bilevel: return {{255, 255, 255, 0}, {0, 0, 0, 0}};
    case PixelLayout::Gray8: {
      std::vector<ColorEntry> ramp(256);
      for (int i = 0; i < 256; ++i) ramp[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
      return ramp;
    }
    case PixelLayout::Indexed8: {
      // The image's own colours only: a resize that dithers back to the
      // palette must not find colours the image never had.
      std::vector<ColorEntry> entries(std::clamp<size_t>(image.palette.size(), 1, 256), ColorEntry{0, 0, 0, 0});
      for (size_t i = 0; i < entries.size() && i < image.palette.size(); ++i)
        entries[i] = {image.palette[i].blue, image.palette[i].green, image.palette[i].red, 0};
      return entries;
    }
    default: return {};
  }
}

// Which bytes of each of three vectors (48 bytes, 16 pixels of 3 bytes)
// are the first, middle and last byte of their pixel: kPlaces[v][place].
struct BytePlaces {
  alignas(16) uint8_t masks[3][3][16];
};
constexpr BytePlaces kPlaces = [] {
  BytePlaces p{};
  for (int v = 0; v < 3; ++v)
    for (int i = 0; i < 16; ++i) p.masks[v][(16 * v + i) % 3][i] = 0xFF;
  return p;
}();

inline __m128i placesOf(int vector, int place) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kPlaces.masks[vector][place]));
}

// The first and last byte of each 3-byte pixel exchanged, from `in` to
// `out` (which may be `in`). Sixteen pixels at a time: in each vector a
// pixel's first byte takes the byte two on, its last the byte two back (kept
// from the vector before as it was read), its middle byte stays.
void swapOuterBytes(const uint8_t* in, uint8_t* out, size_t pixels) {
  size_t x = 0;
  __m128i before = _mm_setzero_si128();
  // While a pixel follows the block, whose first two bytes are read with it.
  for (; x + 16 < pixels; x += 16) {
    for (int v = 0; v < 3; ++v) {
      const size_t at = 3 * x + 16 * size_t(v);
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      const __m128i twoOn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 2));
      const __m128i twoBack = _mm_or_si128(_mm_srli_si128(before, 14), _mm_slli_si128(here, 2));
      const __m128i swapped =
          _mm_or_si128(_mm_or_si128(_mm_and_si128(twoOn, placesOf(v, 0)), _mm_and_si128(here, placesOf(v, 1))),
                       _mm_and_si128(twoBack, placesOf(v, 2)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), swapped);
      before = here;
    }
  }
  for (; x < pixels; ++x) {
    const uint8_t first = in[3 * x];
    out[3 * x] = in[3 * x + 2];
    out[3 * x + 1] = in[3 * x + 1];
    out[3 * x + 2] = first;
  }
}

// One image row in the bitmap's layout: colour channels swap to blue,
// green, red; 16-bit channels are stored little-endian (this machine's order).
// `out` may be `in`: the row is then converted where it is.
void convertRow(const Image& image, const uint8_t* in, uint8_t* out) {
  switch (image.layout) {
    case PixelLayout::Rgb24: swapOuterBytes(in, out, size_t(image.width)); return;
    case PixelLayout::Rgb48:
      for (int32_t x = 0; x < image.width; ++x, in += 6, out += 6) {
        uint8_t red[2];
        std::memcpy(red, in, 2);
        std::memcpy(out, in + 4, 2);
        std::memcpy(out + 2, in + 2, 2);
        std::memcpy(out + 4, red, 2);
      }
      return;
    default:
      if (out != in) std::memcpy(out, in, image.stride);
  }
}

// One bitmap row back in the image's layout (the inverse of convertRow).
void convertRowBack(const Image& image, const uint8_t* in, uint8_t* out) {
  switch (image.layout) {
    case PixelLayout::Rgb24:
    case PixelLayout::Rgb48:
      // Blue, green, red to red, green, blue: the same swap of the outer channels.
      convertRow(image, in, out);
      return;
    default: std::memcpy(out, in, image.stride);
  }
}

// Global-memory storage the host made, locked for the bitmap's life
// (bmpFree unlocks and frees it); its pixels start alignOffset bytes in.
int32_t lockStorage(BitmapDesc* bitmap, uint32_t handle, int32_t alignOffset) {
  if (!handle) return ERR_NOMEM;
  bitmap->hStorage = handle;
  bitmap->alignOffset = alignOffset;
  bitmap->flags |= BMP_ALLOCATED | BMP_MEMORY | BMP_GLOBAL;
  bmpLock(bitmap);
  if (!(bitmap->flags & BMP_LOCKED)) {
    bmpFree(bitmap);
    return ERR_NOMEM;
  }
  return SUCCESS;
}

// The host's own storage for an image it has read: a movable global-memory
// block. Heap memory rather than a mapping of its own, so that a batch of
// many small images maps and unmaps nothing per image.
int32_t allocateImageStorage(BitmapDesc* bitmap) {
  return lockStorage(bitmap, osGlobalAlloc(OS_GMEM_MOVEABLE | OS_GMEM_DDESHARE, bitmap->dataSize), 0);
}

// Colour rows, whose red and blue change places in the bitmap.
bool swapsChannels(PixelLayout layout) { return layout == PixelLayout::Rgb24 || layout == PixelLayout::Rgb48; }

// Whether image rows have the bitmap's row length.
bool sameRowLength(const Image& image, const BitmapDesc& bitmap) {
  return image.stride == uint32_t(bitmap.bytesPerLine);
}

// Rows of the image moved into the bitmap in one step: about a megabyte.
int32_t rowsPerBand(const Image& image) {
  constexpr size_t kBandBytes = 1u << 20;
  return int32_t(std::max<size_t>(1, kBandBytes / std::max<size_t>(1, image.stride)));
}

// Copies the image's rows into the bitmap's storage. With `consumed` (the
// image itself, which is discarded next), the memory of rows already copied
// goes back to the system band by band, so that a large image is held about
// once, not twice, while it moves into the bitmap.
int32_t copyRows(const Image& image, BitmapDesc* bitmap, Image* consumed) {
  // Rows kept as they are go a band in one transfer (row access runs on from
  // row to row).
  const bool asTheyAre = !swapsChannels(image.layout) && sameRowLength(image, *bitmap);
  const int32_t band = rowsPerBand(image);
  std::optional<ConsumedRows> released;
  if (consumed) released.emplace(*consumed);
  std::vector<uint8_t> row(size_t(bitmap->bytesPerLine), 0);
  int32_t r = SUCCESS;
  for (int32_t y = 0; y < image.height; y += band) {
    const int32_t rows = std::min(band, image.height - y);
    const uint8_t* from = image.pixels.data() + size_t(y) * image.stride;
    if (asTheyAre) {
      r = bmpPutRow(bitmap, from, y, rows * bitmap->bytesPerLine);
    } else {
      for (int32_t i = 0; i < rows && r > 0; ++i) {
        convertRow(image, from + size_t(i) * image.stride, row.data());
        r = bmpPutRow(bitmap, row.data(), y + i, bitmap->bytesPerLine);
      }
    }
    if (r <= 0) {
      bmpFree(bitmap);
      return r;
    }
    // The last band is freed with the image, at once: giving its pages back
    // first would only cost a system call, a flush of every thread's
    // address translations and, for the allocator's next block, page faults.
    if (released && y + rows < image.height) released->upTo(y + rows);
  }
  return SUCCESS;
}

// The image's pixels made the bitmap's storage, colour rows turned to the
// bitmap's channel order where they are.
int32_t takePixels(Image* image, BitmapDesc* bitmap) {
  if (swapsChannels(image->layout)) {
    for (int32_t y = 0; y < image->height; ++y) {
      uint8_t* row = image->pixels.data() + size_t(y) * image->stride;
      convertRow(*image, row, row);
    }
  }
  return lockStorage(bitmap, takePixelBlock(&image->pixels), int32_t(PixelMemory::kBlockOffset));
}

// Makes a bitmap of the image. With `consumed` (the image itself, which is
// discarded next), the bitmap takes the image's pixel memory as its storage
// where its rows are as long as the bitmap's, so that the image is held once
// and not copied; else the rows are copied as copyRows says.
int32_t makeBitmap(const Image& image, BitmapDesc* bitmap, Image* consumed) {
  int32_t r = bmpInit(bitmap, image.width, image.height, depthOf(image.layout));
  if (r != SUCCESS) return r;
  bitmap->orientation = ORIENTATION_TOP_FIRST;
  std::vector<ColorEntry> palette = paletteOf(image);
  if (!palette.empty()) {
    bitmap->hPalette = palCreate(palette.data(), static_cast<uint32_t>(palette.size()));
    bitmap->colors = static_cast<int32_t>(palette.size());
    if (!bitmap->hPalette) {
      bmpFree(bitmap);
      return ERR_NOMEM;
    }
  }
  if (consumed && sameRowLength(image, *bitmap) && image.pixels.size() == bitmap->dataSize)
    return takePixels(consumed, bitmap);
  r = allocateImageStorage(bitmap);
  return r == SUCCESS ? copyRows(image, bitmap, consumed) : r;
}

}  // namespace

int32_t bitmapFromImage(const Image& image, BitmapDesc* bitmap) { return makeBitmap(image, bitmap, nullptr); }

int32_t bitmapFromImage(Image&& image, BitmapDesc* bitmap) {
  const int32_t r = makeBitmap(image, bitmap, &image);
  image = Image();
  return r;
}
BitmapRows::BitmapRows(BitmapDesc* bitmap, PixelLayout layout) : bitmap_(bitmap) {
  shape_ = imageShape(bitmap->width, bitmap->height, layout);
  if (layout == PixelLayout::Indexed8) {
    ColorEntry entries[256] = {};
    const int32_t count = palGetEntries(bitmap->hPalette, 0, 256, entries);
    for (int32_t i = 0; i < count; ++i) shape_.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
  }
  read_.resize(size_t(bitmap->bytesPerLine));
  row_.resize(shape_.stride);
}

const uint8_t* BitmapRows::row(int32_t y, std::string* error) {
  const int32_t r = bmpGetRow(bitmap_, read_.data(), y, bitmap_->bytesPerLine);
  if (r < bitmap_->bytesPerLine) {
    status_ = r < 0 ? r : ERR_FILE_READ;
    *error = "cannot read row " + std::to_string(y) + " of the bitmap";
    return nullptr;
  }
  convertRowBack(shape_, read_.data(), row_.data());
  return row_.data();
}

Image expandIndexedRows(const Image& image, int32_t first, int32_t count) {
  Image rgb;
  rgb.width = image.width;
  rgb.height = count;
  rgb.layout = PixelLayout::Rgb24;
  rgb.stride = uint32_t(image.width) * 3;
  rgb.pixels.resize(size_t(rgb.stride) * size_t(count));
  for (int32_t y = 0; y < count; ++y) {
    const uint8_t* in = image.pixels.data() + size_t(first + y) * image.stride;
    uint8_t* out = rgb.pixels.data() + size_t(y) * rgb.stride;
    for (int32_t x = 0; x < image.width; ++x, out += 3) {
      const PaletteColor c = in[x] < image.palette.size() ? image.palette[in[x]] : PaletteColor{0, 0, 0};
      out[0] = c.red;
      out[1] = c.green;
      out[2] = c.blue;
    }
  }
  return rgb;
}

void expandIndexed(Image* image) {
  if (image->layout == PixelLayout::Indexed8) *image = expandIndexedRows(*image, 0, image->height);
}

}  // namespace pntg::tool
