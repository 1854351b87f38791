/*
 * Builds reproducible bitmaps for the resize tests and checks that a resize which runs out of
 * memory changes nothing. The failure check rebuilds the same bitmap for each attempt, keeps a
 * copy of its descriptor and pixels, and fails one allocation later each time until the resize
 * succeeds.
 */
#include "support/resize_bitmaps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pntg/context.h"
#include "pntg/heap.h"

#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace pntg::test {

const std::vector<BitmapKind> kEveryWorkingFormat = {
    {"1-bit black and white", 1, 0, BitmapKind::BlackWhite},
    {"4-bit palette", 4, 0, BitmapKind::Random},
    {"4-bit without palette", 4, 0, BitmapKind::None},
    {"8-bit palette", 8, 0, BitmapKind::Random},
    {"8-bit grey ramp", 8, 0, BitmapKind::GrayRamp},
    {"12-bit grey", 12, 2, BitmapKind::None},
    {"16-bit grey", 16, 2, BitmapKind::None},
    {"16-bit grey window 2..13", 16, 2, BitmapKind::None, 2, 13},
    {"16-bit RGB555", 16, 1, BitmapKind::None},
    {"24-bit BGR", 24, 1, BitmapKind::None},
    {"24-bit RGB", 24, 0, BitmapKind::None},
    {"32-bit", 32, 1, BitmapKind::None},
    {"48-bit", 48, 1, BitmapKind::None},
    {"64-bit", 64, 0, BitmapKind::None},
};

BitmapDesc randomBitmap(const BitmapKind& kind, int32_t width, int32_t height, uint32_t seed, uint32_t allocMode) {
  // The standard fixes this generator's sequence, so equal arguments give equal palettes and
  // pixels.
  std::mt19937 random(seed);
  BitmapDesc d;
  bmpInit(&d, width, height, kind.bitsPerPixel);
  d.pixelOrder = kind.pixelOrder;
  // These follow bmpInit, whose values stay where the kind holds -1.
  if (kind.grayLowBit >= 0) d.grayLowBit = kind.grayLowBit;
  if (kind.grayHighBit >= 0) d.grayHighBit = kind.grayHighBit;
  bmpAlloc(&d, allocMode);
  const int32_t colors = kind.bitsPerPixel <= 8 ? 1 << kind.bitsPerPixel : 0;
  std::vector<ColorEntry> palette(static_cast<size_t>(colors));
  for (int32_t i = 0; i < colors; ++i) {
    // Spreads the entries evenly over 0 to 255: entry 5 of 16 gets 5 * 255 / 15 = 85, and with 256
    // entries the level is the index.
    uint8_t level = uint8_t(colors > 1 ? i * 255 / (colors - 1) : 0);
    switch (kind.palette) {
      case BitmapKind::Random: palette[size_t(i)] = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0}; break;
      case BitmapKind::GrayRamp: palette[size_t(i)] = {level, level, level, 0}; break;
      case BitmapKind::BlackWhite:
        palette[size_t(i)] = i == 0 ? ColorEntry{255, 255, 255, 0} : ColorEntry{0, 0, 0, 0};
        break;
      case BitmapKind::None: break;
    }
  }
  if (kind.palette != BitmapKind::None) d.hPalette = palCreate(palette.data(), uint32_t(colors));
  std::vector<uint8_t> row(size_t(d.bytesPerLine));
  for (int32_t y = 0; y < height; ++y) {
    // The row is bytesPerLine long, so any padding and unused bits are random too.
    for (uint8_t& b : row) b = uint8_t(random());
    bmpPutRow(&d, row.data(), y, d.bytesPerLine);
  }
  return d;
}

BitmapDesc bitmapWithRows(int32_t width, int32_t bitsPerPixel, const std::vector<std::vector<uint8_t>>& rows) {
  BitmapDesc d;
  bmpInit(&d, width, int32_t(rows.size()), bitsPerPixel);
  bmpAlloc(&d, ALLOC_AUTO);
  std::vector<uint8_t> row(size_t(d.bytesPerLine));
  for (size_t y = 0; y < rows.size(); ++y) {
    // Cleared for each row so that a short one ends in zeros and not in bytes of the row before;
    // longer ones are cut.
    std::fill(row.begin(), row.end(), 0);
    std::memcpy(row.data(), rows[y].data(), std::min(rows[y].size(), row.size()));
    bmpPutRow(&d, row.data(), int32_t(y), d.bytesPerLine);
  }
  return d;
}

std::vector<uint8_t> contents(BitmapDesc* d) {
  std::vector<uint8_t> all(size_t(d->height) * size_t(d->bytesPerLine));
  for (int32_t y = 0; y < d->height; ++y)
    bmpGetRow(d, all.data() + size_t(y) * size_t(d->bytesPerLine), y, d->bytesPerLine);
  return all;
}

bool sameDescriptor(BitmapDesc a, BitmapDesc b) {
  // The parameters are copies, so the caller's row cache stays. The remaining fields are compared
  // as bytes, so the storage pointer and palette handle must also be the same.
  a.cachedRow = b.cachedRow = 0;
  a.cachedRowOffset = b.cachedRowOffset = 0;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace {
int32_t PNTG_CDECL countRows(int32_t, void* rows) {
  ++*static_cast<int32_t*>(rows);
  return 1;
}
}  // namespace

int32_t failEveryAllocation(ResizeFunction resize, const BitmapKind& kind, int32_t width, int32_t height,
                            int32_t toWidth, int32_t toHeight, uint32_t allocMode) {
  int32_t lateFailures = 0;
  // With 6 allocations in a resize, attempts 1 to 6 fail and the 7th succeeds, which ends the
  // loop.
  for (int32_t nth = 1;; ++nth) {
    BitmapDesc d = randomBitmap(kind, width, height, 5, allocMode);
    // A shallow copy for comparison; the storage is freed through d alone.
    BitmapDesc before = d;
    std::vector<uint8_t> pixels = contents(&d);
    int32_t rows = 0;
    ctxSetStatusCallback(countRows, &rows);
    // Armed after the bitmap and its copy exist, and disarmed before the checks, so that only the
    // resize's allocations are counted.
    heapFailNth(nth, 1);
    int32_t r = resize(&d, toWidth, toHeight);
    heapFailNth(0, 0);
    ctxSetStatusCallback(nullptr, nullptr);
    if (r == SUCCESS) {
      EXPECT_EQ(d.width, toWidth);
      bmpFree(&d);
      return lateFailures;
    }
    EXPECT_EQ(r, ERR_NOMEM) << kind.name << ", allocation " << nth;
    EXPECT_TRUE(sameDescriptor(d, before)) << kind.name << ", allocation " << nth;
    EXPECT_EQ(contents(&d), pixels) << kind.name << ", allocation " << nth;
    lateFailures += rows > 1;
    bmpFree(&d);
    // Ends the loop for a resize that keeps failing however late the failure is set.
    if (nth > 400) {
      ADD_FAILURE() << "no end to allocations";
      return lateFailures;
    }
  }
}

}  // namespace pntg::test
