// bmpResize with nearest neighbour: which source rows and columns each
// target position takes, progress, refusals, and failures that leave the
// caller's bitmap as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pntg/context.h"
#include "pntg/heap.h"
#include "pntg/palette.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace {

// A 16-bit bitmap whose pixel (x, y) holds value(x, y).
template <typename F>
BitmapDesc makeBitmap(int32_t width, int32_t height, F value) {
  BitmapDesc d;
  EXPECT_EQ(bmpInit(&d, width, height, 16), SUCCESS);
  EXPECT_EQ(bmpAlloc(&d, ALLOC_AUTO), SUCCESS);
  std::vector<uint16_t> row(size_t(d.bytesPerLine / 2));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) row[size_t(x)] = value(x, y);
    bmpPutRow(&d, row.data(), y, d.bytesPerLine);
  }
  return d;
}

uint16_t pixel(BitmapDesc* d, int32_t x, int32_t y) {
  std::vector<uint16_t> row(size_t(d->bytesPerLine / 2));
  bmpGetRow(d, row.data(), y, d->bytesPerLine);
  return row[size_t(x)];
}

std::vector<uint8_t> contents(BitmapDesc* d) {
  std::vector<uint8_t> all(size_t(d->height) * size_t(d->bytesPerLine));
  for (int32_t y = 0; y < d->height; ++y)
    bmpGetRow(d, all.data() + size_t(y) * size_t(d->bytesPerLine), y, d->bytesPerLine);
  return all;
}

// The descriptor as the caller sees it: every field but the row cache,
// which any row read moves.
bool sameDescriptor(BitmapDesc a, BitmapDesc b) {
  a.cachedRow = b.cachedRow = 0;
  a.cachedRowOffset = b.cachedRowOffset = 0;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Mapping {
  int32_t from, to;
  std::vector<uint16_t> want;  // source position of the first target positions
};
const Mapping kMappings[] = {
    {10, 4, {0, 2, 5, 7}},
    {3, 7, {0, 0, 0, 1, 1, 2, 2}},
    {720, 576, {0, 1, 2, 3, 5, 6, 7, 8, 10}},
    {5, 5, {0, 1, 2, 3, 4}},
};

TEST(ResizeNearest, TakesSourceRowsByTheStepRule) {
  for (const Mapping& m : kMappings) {
    BitmapDesc d = makeBitmap(3, m.from, [](int32_t, int32_t y) { return uint16_t(y); });
    ASSERT_EQ(bmpResize(&d, 4, m.to, 0), SUCCESS) << m.from << " -> " << m.to;
    ASSERT_EQ(d.height, m.to);
    for (size_t k = 0; k < m.want.size(); ++k)
      EXPECT_EQ(pixel(&d, 3, int32_t(k)), m.want[k]) << m.from << " -> " << m.to << " row " << k;
    bmpFree(&d);
  }
}

TEST(ResizeNearest, TakesSourceColumnsByTheStepRule) {
  for (const Mapping& m : kMappings) {
    BitmapDesc d = makeBitmap(m.from, 2, [](int32_t x, int32_t) { return uint16_t(x); });
    ASSERT_EQ(bmpResize(&d, m.to, 5, 0), SUCCESS) << m.from << " -> " << m.to;
    ASSERT_EQ(d.width, m.to);
    for (size_t k = 0; k < m.want.size(); ++k)
      EXPECT_EQ(pixel(&d, int32_t(k), 4), m.want[k]) << m.from << " -> " << m.to << " column " << k;
    bmpFree(&d);
  }
}

std::vector<int32_t> reported;
int32_t stopAt = -1;  // the call index whose result is 0
int32_t PNTG_CDECL record(int32_t percent, void* userData) {
  EXPECT_EQ(userData, &reported);
  reported.push_back(percent);
  return int32_t(reported.size()) - 1 == stopAt ? 0 : 1;
}

TEST(ResizeNearest, ReportsProgressFromZeroToExactlyHundred) {
  std::vector<int32_t> every(101);
  for (int32_t i = 0; i <= 100; ++i) every[size_t(i)] = i;
  const struct {
    int32_t height;
    std::vector<int32_t> want;
  } cases[] = {{3, {0, 33, 66, 100}}, {7, {0, 14, 28, 42, 57, 71, 85, 100}}, {720, every}};
  ASSERT_EQ(ctxSetStatusCallback(record, &reported), 1);
  for (const auto& c : cases) {
    BitmapDesc d = makeBitmap(4, 5, [](int32_t, int32_t) { return uint16_t(1); });
    reported.clear();
    stopAt = -1;
    ASSERT_EQ(bmpResize(&d, 4, c.height, 0), SUCCESS);
    EXPECT_EQ(reported, c.want) << "height " << c.height;
    bmpFree(&d);
  }
  ctxSetStatusCallback(nullptr, nullptr);
}

TEST(ResizeNearest, AStopFromTheCallbackLeavesTheBitmapAsItWas) {
  ASSERT_EQ(ctxSetStatusCallback(record, &reported), 1);
  for (int32_t stop : {0, 3}) {
    BitmapDesc d = makeBitmap(6, 5, [](int32_t x, int32_t y) { return uint16_t(x * 10 + y); });
    BitmapDesc before = d;
    std::vector<uint8_t> pixels = contents(&d);
    reported.clear();
    stopAt = stop;
    EXPECT_EQ(bmpResize(&d, 9, 7, 0), 0) << "stop at call " << stop;
    EXPECT_TRUE(sameDescriptor(d, before)) << "stop at call " << stop;
    EXPECT_EQ(contents(&d), pixels);
    bmpFree(&d);
  }
  ctxSetStatusCallback(nullptr, nullptr);
}

TEST(ResizeNearest, EveryAllocationFailureLeavesTheBitmapAsItWas) {
  for (int32_t nth = 1;; ++nth) {
    BitmapDesc d = makeBitmap(7, 9, [](int32_t x, int32_t y) { return uint16_t(x + 100 * y); });
    BitmapDesc before = d;
    std::vector<uint8_t> pixels = contents(&d);
    heapFailNth(nth, 1);
    int32_t r = bmpResize(&d, 13, 4, 0);
    heapFailNth(0, 0);
    if (r == SUCCESS) {
      EXPECT_EQ(d.width, 13);
      bmpFree(&d);
      break;
    }
    EXPECT_EQ(r, ERR_NOMEM) << "allocation " << nth;
    EXPECT_TRUE(sameDescriptor(d, before)) << "allocation " << nth;
    EXPECT_EQ(contents(&d), pixels) << "allocation " << nth;
    bmpFree(&d);
    ASSERT_LT(nth, 100);
  }
}

TEST(ResizeNearest, ARunStoreThatCannotGrowLeavesTheBitmapAsItWas) {
  // Alternating pixels need a run a pixel: the target's rows outgrow the
  // run pool's first block, so some refused allocation hits a row write.
  BitmapDesc d;
  bmpInit(&d, 3000, 40, 1);
  ASSERT_EQ(bmpAlloc(&d, ALLOC_COMPRESSED | ALLOC_AUTO), SUCCESS);
  std::vector<uint8_t> row(size_t(d.bytesPerLine), 0x55);
  for (int32_t y = 0; y < d.height; ++y) bmpPutRow(&d, row.data(), y, d.bytesPerLine);
  std::vector<uint8_t> pixels = contents(&d);
  bool sawFailure = false;
  for (int32_t nth = 1;; ++nth) {
    BitmapDesc before = d;
    heapFailNth(nth, 1);
    int32_t r = bmpResize(&d, 6000, 80, 0);
    heapFailNth(0, 0);
    if (r == SUCCESS) break;
    sawFailure = true;
    EXPECT_EQ(r, ERR_NOMEM) << "allocation " << nth;
    EXPECT_TRUE(sameDescriptor(d, before)) << "allocation " << nth;
    EXPECT_EQ(contents(&d), pixels) << "allocation " << nth;
    ASSERT_LT(nth, 200);
  }
  EXPECT_TRUE(sawFailure);
  EXPECT_EQ(d.width, 6000);
  EXPECT_TRUE(d.flags & BMP_COMPRESSED);
  bmpFree(&d);
}

TEST(ResizeNearest, RefusalsAndTheSameSize) {
  BitmapDesc d = makeBitmap(4, 4, [](int32_t x, int32_t y) { return uint16_t(x + y); });
  BitmapDesc before = d;
  const struct {
    int32_t width, height;
    uint32_t flags;
    int32_t want;
  } cases[] = {
      {4, 4, 0, SUCCESS},       {0, 4, 0, ERR_INV_PARAM},  {4, 0, 0, ERR_INV_PARAM}, {-3, 8, 0, ERR_INV_PARAM},
      {0, 4, 2, ERR_INV_PARAM}, {4, -1, 4, ERR_INV_PARAM}, {4, 4, 4, SUCCESS},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bmpResize(&d, c.width, c.height, c.flags), c.want)
        << c.width << " x " << c.height << " flags " << c.flags;
    EXPECT_TRUE(sameDescriptor(d, before));
  }
  EXPECT_EQ(bmpResize(nullptr, 4, 4, 0), ERR_INV_PARAM);
  BitmapDesc unallocated;
  bmpInit(&unallocated, 4, 4, 8);
  EXPECT_EQ(bmpResize(&unallocated, 8, 8, 0), ERR_INV_PARAM);
  // Favour-black applies to 1-bit bitmaps only; elsewhere it is dropped.
  EXPECT_EQ(bmpResize(&d, 8, 8, RESIZE_FAVOR_BLACK), SUCCESS);
  bmpFree(&d);
}

BitmapDesc oneBit(const ColorEntry (&palette)[2]) {
  BitmapDesc d;
  bmpInit(&d, 16, 4, 1);
  EXPECT_EQ(bmpAlloc(&d, ALLOC_AUTO), SUCCESS);
  d.hPalette = palCreate(palette, 2);
  return d;
}

TEST(ResizeNearest, FavourBlackOnlyForGrayOneBitBitmaps) {
  const ColorEntry gray[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  const ColorEntry redBlue[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
  // One black pixel (value 1 under the falling ramp) that nearest
  // neighbour does not sample: favour-black keeps it.
  auto blackAtOne = [](BitmapDesc* d) {
    std::vector<uint8_t> row(size_t(d->bytesPerLine));
    row[0] = 0x40;
    bmpPutRow(d, row.data(), 1, d->bytesPerLine);
  };
  auto firstByte = [](BitmapDesc* d) { return pixel(d, 0, 0) & 0xFF; };  // row 0's first byte
  // A grey palette keeps favour-black, also when resampling is asked for too.
  BitmapDesc g = oneBit(gray);
  blackAtOne(&g);
  EXPECT_EQ(bmpResize(&g, 8, 2, RESIZE_FAVOR_BLACK | RESIZE_RESAMPLE), SUCCESS);
  EXPECT_EQ(firstByte(&g), 0x80);
  // A red and blue palette drops it: nearest neighbour without flags.
  BitmapDesc c = oneBit(redBlue);
  blackAtOne(&c);
  OsHandle palette = c.hPalette;
  EXPECT_EQ(bmpResize(&c, 8, 2, RESIZE_FAVOR_BLACK), SUCCESS);
  EXPECT_EQ(c.width, 8);
  EXPECT_EQ(firstByte(&c), 0x00);
  EXPECT_EQ(c.hPalette, palette);  // the palette passes to the resized bitmap
  // With resampling as well, flag 2 remains: the pixel pair is averaged
  // and dithered back to the palette.
  BitmapDesc both = oneBit(redBlue);
  blackAtOne(&both);
  EXPECT_EQ(bmpResize(&both, 8, 2, RESIZE_FAVOR_BLACK | RESIZE_RESAMPLE), SUCCESS);
  EXPECT_EQ(both.width, 8);
  bmpFree(&g);
  bmpFree(&c);
  bmpFree(&both);
}

TEST(ResizeNearest, DifferentRowOrdersAndAFailingWrite) {
  BitmapDesc source = makeBitmap(2, 3, [](int32_t, int32_t y) { return uint16_t(y + 1); });
  BitmapDesc target;
  bmpInit(&target, 2, 3, 16);
  target.orientation = 0;  // the source is bottom-first
  ASSERT_EQ(bmpAlloc(&target, ALLOC_AUTO), SUCCESS);
  ASSERT_EQ(resizeNearest(&source, &target, 0), SUCCESS);
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(pixel(&target, 0, y), 3 - y);
  bmpFree(&target);

  // A target that is marked allocated but reaches no storage refuses every
  // row write; the first refusal ends the resize with its status.
  BitmapDesc nowhere;
  bmpInit(&nowhere, 2, 3, 16);
  nowhere.flags = BMP_ALLOCATED;
  EXPECT_EQ(resizeNearest(&source, &nowhere, 0), -1);
  EXPECT_EQ(resizeNearest(&source, nullptr, 0), ERR_INV_BITMAP);
  bmpFree(&source);
}

}  // namespace
