// Page layouts: fit, stretch and centre.
#include "imaging/page_layout.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pntg/copy.h"
#include "pntg/macpaint.h"
#include "pntg/palette.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace pntg::tool {
namespace {

constexpr int32_t kPageWidth = MACPAINT_WIDTH;
constexpr int32_t kPageHeight = MACPAINT_HEIGHT;

// The largest size of the image's aspect ratio inside the page.
ImageSize fitInsidePage(ImageSize image) {
  const int64_t width = image.width, height = image.height;
  ImageSize fit{kPageWidth, kPageHeight};
  if (width * kPageHeight >= height * kPageWidth)
    fit.height = static_cast<int32_t>((height * kPageWidth + width / 2) / width);
  else fit.width = static_cast<int32_t>((width * kPageHeight + height / 2) / height);
  return {std::max(fit.width, 1), std::max(fit.height, 1)};
}

// A row of white pixels at the bitmap's depth: the palette entry nearest to
// white, or all bits set for direct colour.
std::vector<uint8_t> whiteRow(const BitmapDesc* bitmap) {
  std::vector<uint8_t> row(size_t(bitmap->bytesPerLine), 0xFF);
  const int32_t b = bitmap->bitsPerPixel;
  if (b > 8) return row;
  ColorEntry entries[256];
  uint32_t count = 1u << b;
  int32_t white = bmpGetPalette(bitmap, 0, count, entries) == SUCCESS ? palNearest(entries, count, 255, 255, 255)
                                                                      : int32_t(count - 1);
  std::fill(row.begin(), row.end(), 0);
  for (uint32_t bit = 0; bit + uint32_t(b) <= uint32_t(bitmap->bytesPerLine) * 8; bit += uint32_t(b))
    for (int32_t k = 0; k < b; ++k)
      if ((white >> (b - 1 - k)) & 1) row[(bit + k) / 8] |= uint8_t(0x80 >> ((bit + k) % 8));
  return row;
}

// Copies `count` pixels from column `from` of `source` to column `to` of
// `target`, rows of the same depth.
void copyPixels(int32_t bits, const uint8_t* source, int32_t from, uint8_t* target, int32_t to, int32_t count) {
  if (bits % 8 == 0) {
    std::memcpy(target + size_t(to) * size_t(bits / 8), source + size_t(from) * size_t(bits / 8),
                size_t(count) * size_t(bits / 8));
    return;
  }
  for (int64_t i = 0; i < int64_t{count} * bits; ++i) {
    int64_t s = int64_t{from} * bits + i, t = int64_t{to} * bits + i;
    uint8_t mask = uint8_t(0x80 >> (t % 8));
    if ((source[s / 8] >> (7 - s % 8)) & 1) target[t / 8] |= mask;
    else target[t / 8] &= uint8_t(~mask);
  }
}

// Replaces the bitmap by a white page with the image centred on it (and
// cut where it is larger than the page).
int32_t centreOnPage(BitmapDesc* bitmap) {
  BitmapDesc page;
  int32_t r = bmpCreateLike(&page, bitmap, kPageWidth, kPageHeight, bitmap->bitsPerPixel,
                            CREATE_ALLOC | CREATE_OWN_PALETTE | CREATE_NO_DISPLAY_STATE);
  if (r != SUCCESS) return r;
  const std::vector<uint8_t> white = whiteRow(&page);
  std::vector<uint8_t> source(size_t(bitmap->bytesPerLine)), row(white.size());
  // Offsets of the image on the page, or of the page in the image.
  const int32_t width = std::min(bitmap->width, kPageWidth), height = std::min(bitmap->height, kPageHeight);
  const int32_t toX = (kPageWidth - width) / 2, fromX = (bitmap->width - width) / 2;
  const int32_t toY = (kPageHeight - height) / 2, fromY = (bitmap->height - height) / 2;
  for (int32_t y = 0; y < kPageHeight && r > 0; ++y) {
    row = white;
    int32_t sourceY = y - toY + fromY;
    if (y >= toY && y < toY + height) {
      r = bmpGetRow(bitmap, source.data(), sourceY, bitmap->bytesPerLine);
      if (r > 0) copyPixels(bitmap->bitsPerPixel, source.data(), fromX, row.data(), toX, width);
    }
    if (r > 0) r = bmpPutRow(&page, row.data(), y, page.bytesPerLine);
  }
  if (r <= 0) {
    bmpFree(&page);
    return r;
  }
  bmpFree(bitmap);
  *bitmap = page;
  return SUCCESS;
}

}  // namespace

ImageSize scaledOnPage(PageLayout layout, ImageSize source) {
  switch (layout) {
    case PageLayout::Fit: return fitInsidePage(source);
    case PageLayout::Stretch: return {kPageWidth, kPageHeight};
    case PageLayout::Center: break;
  }
  return {};
}

int32_t layOutPage(BitmapDesc* bitmap, PageLayout layout, ResizeMethod method, ImageSize source, bool* asIs) {
  const bool pageSized = bitmap->width == kPageWidth && bitmap->height == kPageHeight;
  *asIs = true;
  if (pageSized && bitmap->bitsPerPixel == 1) return SUCCESS;
  if (layout == PageLayout::Stretch) {
    // The module stretches by nearest neighbour; any other method is the
    // tool's to apply before the page is saved as it is.
    uint32_t flags = resizeFlags(method, bitmap, kPageWidth, kPageHeight);
    if (flags == 0) {
      *asIs = false;
      return SUCCESS;
    }
    return bmpResize(bitmap, kPageWidth, kPageHeight, flags);
  }
  if (layout == PageLayout::Fit) {
    const ImageSize fit = fitInsidePage(source);
    int32_t r = bmpResize(bitmap, fit.width, fit.height, resizeFlags(method, bitmap, fit.width, fit.height));
    if (r != SUCCESS) return r;
  }
  if (bitmap->width == kPageWidth && bitmap->height == kPageHeight) return SUCCESS;
  return centreOnPage(bitmap);
}

}  // namespace pntg::tool
