// Input images as library bitmaps.
#include "image_bitmap.h"

#include <array>
#include <cstring>
#include <vector>

#include "pntg/os_memory.h"
#include "pntg/palette.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace pntgtool {
namespace {

struct LayoutDepth {
  PixelLayout layout;
  int32_t bitsPerPixel;
};
constexpr LayoutDepth kDepths[] = {
    {PixelLayout::Bilevel, 1}, {PixelLayout::Gray8, 8}, {PixelLayout::Indexed8, 8},
    {PixelLayout::Rgb24, 24},  {PixelLayout::Rgb48, 48},
};

int32_t depthOf(PixelLayout layout) {
  for (const LayoutDepth& d : kDepths)
    if (d.layout == layout) return d.bitsPerPixel;
  return 0;
}

std::vector<ColorEntry> paletteOf(const Image& image) {
  switch (image.layout) {
    case PixelLayout::Bilevel:
      return {{255, 255, 255, 0}, {0, 0, 0, 0}};
    case PixelLayout::Gray8: {
      std::vector<ColorEntry> ramp(256);
      for (int i = 0; i < 256; ++i) ramp[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
      return ramp;
    }
    case PixelLayout::Indexed8: {
      std::vector<ColorEntry> entries(256, ColorEntry{0, 0, 0, 0});
      for (size_t i = 0; i < image.palette.size() && i < 256; ++i)
        entries[i] = {image.palette[i].blue, image.palette[i].green, image.palette[i].red, 0};
      return entries;
    }
    default:
      return {};
  }
}

// One image row in the bitmap's layout: colour channels swap to blue,
// green, red; 16-bit channels are stored little-endian (this machine's order).
void convertRow(const Image& image, const uint8_t* in, uint8_t* out) {
  switch (image.layout) {
    case PixelLayout::Rgb24:
      for (int32_t x = 0; x < image.width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      return;
    case PixelLayout::Rgb48:
      for (int32_t x = 0; x < image.width; ++x, in += 6, out += 6) {
        std::memcpy(out, in + 4, 2);
        std::memcpy(out + 2, in + 2, 2);
        std::memcpy(out + 4, in, 2);
      }
      return;
    default:
      std::memcpy(out, in, image.stride);
  }
}

// The host's own storage for an image it has read: a movable global-memory
// block, locked for the bitmap's life (bmpFree unlocks and frees it). Heap
// memory rather than a mapping of its own, so that a batch of many small
// images maps and unmaps nothing per image.
int32_t allocateImageStorage(BitmapDesc* bitmap) {
  uint32_t handle = osGlobalAlloc(OS_GMEM_MOVEABLE | OS_GMEM_DDESHARE, bitmap->dataSize);
  if (!handle) return ERR_NOMEM;
  bitmap->hStorage = handle;
  bitmap->alignOffset = 0;
  bitmap->flags |= BMP_ALLOCATED | BMP_MEMORY | BMP_GLOBAL;
  bmpLock(bitmap);
  if (!(bitmap->flags & BMP_LOCKED)) {
    bmpFree(bitmap);
    return ERR_NOMEM;
  }
  return SUCCESS;
}

}  // namespace

int32_t bitmapFromImage(const Image& image, BitmapDesc* bitmap) {
  int32_t r = bmpInit(bitmap, image.width, image.height, depthOf(image.layout));
  if (r != SUCCESS) return r;
  bitmap->orientation = 0;
  r = allocateImageStorage(bitmap);
  if (r != SUCCESS) return r;
  std::vector<ColorEntry> palette = paletteOf(image);
  if (!palette.empty()) {
    bitmap->hPalette = palCreate(palette.data(), static_cast<uint32_t>(palette.size()));
    bitmap->colors = static_cast<int32_t>(palette.size());
    if (!bitmap->hPalette) {
      bmpFree(bitmap);
      return ERR_NOMEM;
    }
  }
  // Rows that need no conversion and have the bitmap's row length go in one
  // transfer (row access runs on from row to row).
  bool sameRows = image.layout != PixelLayout::Rgb24 && image.layout != PixelLayout::Rgb48 &&
                  image.stride == uint32_t(bitmap->bytesPerLine);
  if (sameRows) {
    r = bmpPutRow(bitmap, image.pixels.data(), 0, static_cast<int32_t>(image.pixels.size()));
    if (r <= 0) bmpFree(bitmap);
    return r <= 0 ? r : SUCCESS;
  }
  std::vector<uint8_t> row(size_t(bitmap->bytesPerLine), 0);
  for (int32_t y = 0; y < image.height; ++y) {
    convertRow(image, image.pixels.data() + size_t(y) * image.stride, row.data());
    r = bmpPutRow(bitmap, row.data(), y, bitmap->bytesPerLine);
    if (r <= 0) {
      bmpFree(bitmap);
      return r;
    }
  }
  return SUCCESS;
}

}  // namespace pntgtool
