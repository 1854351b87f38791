// resizeInterpolate: natural cubic splines for growing axes, box averages
// with the span rule for a shrinking height, at 8 and 16 bits; the frame it
// shares with the resampling resize (progress, allocation failures); and
// the kernels against a plain per-sample model in every working format.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pntg/context.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"
#include "support/resize_bitmaps.h"
#include "support/resize_model.h"

namespace {

using namespace pntg::test;

// A line of 8-bit grey levels (a 256-level ramp bitmap) or of 16-bit grey
// values, as a row or a column.
BitmapDesc grayLine(const std::vector<uint32_t>& values, int32_t bits, bool vertical) {
  const int32_t n = int32_t(values.size());
  std::vector<std::vector<uint8_t>> rows(vertical ? size_t(n) : 1);
  for (int32_t i = 0; i < n; ++i) {
    std::vector<uint8_t>& row = rows[vertical ? size_t(i) : 0];
    row.push_back(uint8_t(values[size_t(i)]));
    if (bits == 16) row.push_back(uint8_t(values[size_t(i)] >> 8));
  }
  BitmapDesc d = bitmapWithRows(vertical ? 1 : n, bits, rows);
  if (bits == 16) {
    d.pixelOrder = 2;
  } else {
    std::vector<ColorEntry> ramp(256);
    for (int32_t i = 0; i < 256; ++i) ramp[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    d.hPalette = palCreate(ramp.data(), 256);
  }
  return d;
}

std::vector<uint32_t> grayValues(BitmapDesc* d, bool vertical) {
  std::vector<uint8_t> row(size_t(d->bytesPerLine));
  std::vector<uint32_t> values;
  const int32_t n = vertical ? d->height : d->width;
  for (int32_t i = 0; i < n; ++i) {
    bmpGetRow(d, row.data(), vertical ? i : 0, d->bytesPerLine);
    const size_t x = vertical ? 0 : size_t(i);
    values.push_back(d->bitsPerPixel == 16 ? uint32_t(row[2 * x] | row[2 * x + 1] << 8) : row[x]);
  }
  return values;
}

struct SplineCase {
  const char* name;
  int32_t bits;
  std::vector<uint32_t> source;
  std::vector<uint32_t> want;
};

const SplineCase kSplines[] = {
    // m(1) = -300; halfway the cubic terms add 0.0625 x 300 = 18.75 to the
    // straight 50; the first pixel is repeated once (floor(0.5 / 0.5)).
    {"0, 100, 0 doubled", 8, {0, 100, 0}, {0, 0, 69, 100, 69, 0}},
    // Second differences of 0 everywhere: a straight line, no ringing.
    {"a straight ramp doubled", 8, {10, 20, 30, 40}, {10, 10, 15, 20, 25, 30, 35, 40}},
    {"a flat row", 8, {50, 50, 50}, {50, 50, 50, 50, 50, 50, 50}},
    {"one sample", 8, {77}, {77, 77, 77, 77}},
};

TEST(ResizeInterpolate, SplinesOfRows) {
  for (const SplineCase& c : kSplines) {
    BitmapDesc d = grayLine(c.source, c.bits, false);
    ASSERT_EQ(bmpResize(&d, int32_t(c.want.size()), 1, RESIZE_INTERPOLATE), SUCCESS) << c.name;
    EXPECT_EQ(grayValues(&d, false), c.want) << c.name;
    bmpFree(&d);
  }
}

TEST(ResizeInterpolate, OvershootIsLimitedToTheSampleRange) {
  // A hard edge: the spline swings past both levels beside it.
  for (int32_t bits : {8, 16}) {
    const uint32_t top = bits == 8 ? 255 : 65535;
    for (bool vertical : {false, true}) {
      BitmapDesc d = grayLine({0, 0, 0, top, top, top}, bits, vertical);
      ASSERT_EQ(bmpResize(&d, vertical ? 1 : 23, vertical ? 23 : 1, RESIZE_INTERPOLATE), SUCCESS);
      std::vector<uint32_t> v = grayValues(&d, vertical);
      EXPECT_EQ(*std::max_element(v.begin(), v.end()), top) << bits << " bits";
      EXPECT_EQ(*std::min_element(v.begin(), v.end()), 0u) << bits << " bits";
      bmpFree(&d);
      // And agrees with the model on what lies between.
      d = grayLine({0, 0, 0, top, top, top}, bits, vertical);
      PixelRows want = modelResize(&d, vertical ? 1 : 23, vertical ? 23 : 1, Smoothing::Spline);
      ASSERT_EQ(resizeInterpolate(&d, vertical ? 1 : 23, vertical ? 23 : 1), SUCCESS);
      EXPECT_EQ(pixelRows(&d), want);
      bmpFree(&d);
    }
  }
}

TEST(ResizeInterpolate, RowsGrowFromTheirWindow) {
  // A straight ramp down a column. The window repeats the first and last
  // rows, which bends the ends: between 10 and 20, D(k) = 10 and D(k+1) = 0
  // give m(k) = 16, m(k+1) = -4 and 15 - 1 + 0.25; between 30 and 40,
  // m(k) = 4, m(k+1) = -16 and 35 - 0.25 + 1. The first row repeats.
  BitmapDesc ramp = grayLine({10, 20, 30, 40}, 8, true);
  ASSERT_EQ(resizeInterpolate(&ramp, 1, 8), SUCCESS);
  EXPECT_EQ(grayValues(&ramp, true), (std::vector<uint32_t>{10, 10, 14, 20, 25, 30, 36, 40}));
  bmpFree(&ramp);
  // A single source row makes a constant column.
  BitmapDesc single = grayLine({5, 200, 9}, 8, false);
  ASSERT_EQ(resizeInterpolate(&single, 3, 5), SUCCESS);
  for (int32_t y = 0; y < 5; ++y) {
    std::vector<uint8_t> row(size_t(single.bytesPerLine));
    bmpGetRow(&single, row.data(), y, single.bytesPerLine);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 3), (std::vector<uint8_t>{5, 200, 9})) << "row " << y;
  }
  bmpFree(&single);
}

TEST(ResizeInterpolate, AShrinkingHeightAveragesByTheSpanRule) {
  // 10 rows to 4: step 9 / 3 = 3; rows 0-2, 3-5, 6-8, and row 9 alone.
  std::vector<uint32_t> rows;
  for (uint32_t y = 0; y < 10; ++y) rows.push_back(y * 10);
  BitmapDesc d = grayLine(rows, 8, true);
  ASSERT_EQ(bmpResize(&d, 2, 4, RESIZE_INTERPOLATE), SUCCESS);  // the width grows, so splines are asked for
  EXPECT_EQ(grayValues(&d, true), (std::vector<uint32_t>{10, 40, 70, 90}));
  bmpFree(&d);
  // One target row averages all of them.
  d = grayLine(rows, 8, true);
  ASSERT_EQ(resizeInterpolate(&d, 3, 1), SUCCESS);
  EXPECT_EQ(grayValues(&d, true), (std::vector<uint32_t>{45}));
  bmpFree(&d);
}

std::vector<int32_t> reported;
int32_t PNTG_CDECL stopAtSecond(int32_t percent, void*) {
  reported.push_back(percent);
  return reported.size() == 2 ? 0 : 1;
}

TEST(ResizeInterpolate, AStopAndEveryAllocationFailureLeaveTheBitmapAsItWas) {
  ctxSetStatusCallback(stopAtSecond, nullptr);
  BitmapDesc d = randomBitmap(kEveryWorkingFormat[9], 6, 4, 9);
  BitmapDesc before = d;
  std::vector<uint8_t> pixels = contents(&d);
  EXPECT_EQ(resizeInterpolate(&d, 13, 17), 0);
  EXPECT_TRUE(sameDescriptor(d, before));
  EXPECT_EQ(contents(&d), pixels);
  bmpFree(&d);
  ctxSetStatusCallback(nullptr, nullptr);
  for (const BitmapKind& kind : {kEveryWorkingFormat[1], kEveryWorkingFormat[6], kEveryWorkingFormat[9]}) {
    failEveryAllocation(resizeInterpolate, kind, 9, 7, 20, 15);
    failEveryAllocation(resizeInterpolate, kind, 9, 7, 20, 3);
    failEveryAllocation(resizeInterpolate, kind, 9, 7, 4, 15);
  }
}

struct Size {
  int32_t width, height;
};
const Size kTargets[] = {{29, 23}, {5, 23}, {29, 4}, {13, 40}, {40, 11}, {14, 12}, {100, 1}, {1, 60}, {3, 2}};

TEST(ResizeInterpolate, AgreesWithThePerSampleModel) {
  uint32_t seed = 500;
  for (const BitmapKind& kind : kEveryWorkingFormat) {
    for (const Size& to : kTargets) {
      BitmapDesc d = randomBitmap(kind, 13, 11, ++seed);
      PixelRows want = modelResize(&d, to.width, to.height, Smoothing::Spline);
      ASSERT_EQ(resizeInterpolate(&d, to.width, to.height), SUCCESS);
      EXPECT_EQ(pixelRows(&d), want) << kind.name << " to " << to.width << "x" << to.height;
      bmpFree(&d);
    }
  }
}

}  // namespace
