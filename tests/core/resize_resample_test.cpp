// resizeResample: box averages for shrinking axes, linear ramps for growing
// ones, at 8 and 16 bits, in every working format; dithering back to a
// palette; progress, every allocation failure and failing row transfers,
// each leaving the caller's bitmap as it was; and the kernels against a
// plain per-sample model.
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

#include "pntg/context.h"
#include "pntg/heap.h"
#include "pntg/os_hooks.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"
#include "resize/exact_divide.h"
#include "support/resize_bitmaps.h"
#include "support/resize_model.h"

namespace {

using namespace pntg::test;

// A line of channel values as a row (or a column) of a 24-bit (8-bit
// samples) or 48-bit (16-bit samples) bitmap, every channel alike.
BitmapDesc lineBitmap(const std::vector<uint32_t>& values, int32_t bits, bool vertical) {
  const int32_t n = int32_t(values.size()), bytes = bits / 8 / 3;
  std::vector<std::vector<uint8_t>> rows(vertical ? size_t(n) : 1);
  for (int32_t i = 0; i < n; ++i) {
    std::vector<uint8_t>& row = rows[vertical ? size_t(i) : 0];
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t b = 0; b < bytes; ++b) row.push_back(uint8_t(values[size_t(i)] >> (8 * b)));
  }
  return bitmapWithRows(vertical ? 1 : n, bits, rows);
}

std::vector<uint32_t> lineOf(BitmapDesc* d, bool vertical) {
  const int32_t bytes = d->bitsPerPixel / 8 / 3, n = vertical ? d->height : d->width;
  std::vector<uint8_t> row(size_t(d->bytesPerLine));
  std::vector<uint32_t> values;
  for (int32_t i = 0; i < n; ++i) {
    bmpGetRow(d, row.data(), vertical ? i : 0, d->bytesPerLine);
    const uint8_t* p = row.data() + (vertical ? 0 : size_t(i) * 3 * size_t(bytes));
    uint32_t v = 0;
    for (int32_t b = 0; b < bytes; ++b) v |= uint32_t(p[b]) << (8 * b);
    for (int32_t c = 1; c < 3; ++c) {
      uint32_t other = 0;
      for (int32_t b = 0; b < bytes; ++b) other |= uint32_t(p[c * bytes + b]) << (8 * b);
      EXPECT_EQ(other, v) << "channels differ at " << i;
    }
    values.push_back(v);
  }
  return values;
}

struct LineCase {
  const char* name;
  int32_t bits;
  std::vector<uint32_t> source;
  std::vector<uint32_t> want;
};

const LineCase kLines[] = {
    // Segments of 2: one leading copy of 0; the second segment, 100
    // towards itself, is cut off after four pixels.
    {"0, 100 grown to 4", 24, {0, 100}, {0, 0, 50, 100}},
    // Spans of 2, 3, 2, 3, each average truncated.
    {"10 shrunk to 4", 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 4, 6, 9}},
    {"10 shrunk to 4, 16 bits", 48, {1, 2, 3, 4, 5, 6, 7, 8, 9, 60000}, {1, 4, 6, 20005}},
    // Segments of 2, 3, 3 (floor((k + 1) 8 / 3) - floor(k 8 / 3)); falling
    // steps take the floor as rising ones do.
    {"rising ramp", 24, {0, 10, 20}, {0, 0, 5, 10, 13, 16, 20, 20}},
    {"falling ramp", 24, {20, 10, 0}, {20, 20, 15, 10, 6, 3, 0, 0}},
    {"rising ramp, 16 bits", 48, {0, 10000, 65535}, {0, 0, 5000, 10000, 28511, 47023, 65535, 65535}},
    {"falling ramp, 16 bits", 48, {65535, 10000, 0}, {65535, 65535, 37767, 10000, 6666, 3333, 0, 0}},
    {"one pixel grown to 3", 24, {77}, {77, 77, 77}},
};

TEST(ResizeResample, GrowsAndShrinksLinesInBothDirections) {
  for (const LineCase& c : kLines) {
    for (bool vertical : {false, true}) {
      BitmapDesc d = lineBitmap(c.source, c.bits, vertical);
      const int32_t n = int32_t(c.want.size());
      ASSERT_EQ(bmpResize(&d, vertical ? 1 : n, vertical ? n : 1, RESIZE_RESAMPLE), SUCCESS) << c.name;
      EXPECT_EQ(lineOf(&d, vertical), c.want) << c.name << (vertical ? ", rows" : ", columns");
      bmpFree(&d);
    }
  }
}

TEST(ResizeResample, AnUnchangedAxisIsReproduced) {
  const BitmapKind kind{"24-bit", 24, 1, BitmapKind::None};
  BitmapDesc source = randomBitmap(kind, 7, 5, 11);
  PixelRows before = pixelRows(&source);
  for (int32_t height : {2, 9}) {
    BitmapDesc d = randomBitmap(kind, 7, 5, 11);
    ASSERT_EQ(resizeResample(&d, 7, height), SUCCESS);
    // Every column is the source column resampled; none mixes with its neighbours.
    PixelRows after = pixelRows(&d);
    for (size_t x = 0; x < before[0].size(); ++x) {
      std::vector<int64_t> column;
      for (const auto& row : before) column.push_back(row[x]);
      std::vector<int64_t> want = modelResampleLine(column, height);
      for (int32_t y = 0; y < height; ++y)
        EXPECT_EQ(after[size_t(y)][x], want[size_t(y)]) << "byte " << x << " row " << y;
    }
    bmpFree(&d);
  }
  BitmapDesc d = randomBitmap(kind, 7, 5, 11);
  ASSERT_EQ(resizeResample(&d, 3, 5), SUCCESS);
  ASSERT_EQ(resizeResample(&source, 3, 9), SUCCESS);
  bmpFree(&d);
  bmpFree(&source);
}

// A checkerboard of two palette indexes, halved: every target pixel
// averages two of each colour.
std::vector<uint8_t> halvedCheckerboard(const BitmapKind& kind) {
  BitmapDesc d = randomBitmap(kind, 16, 16, 1);
  std::vector<uint8_t> row(size_t(d.bytesPerLine));
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      uint8_t index = uint8_t(((x + y) & 1) ? (1 << kind.bitsPerPixel) - 1 : 0);
      if (kind.bitsPerPixel == 8) row[size_t(x)] = index;
      else row[size_t(x / 2)] = uint8_t(x & 1 ? (row[size_t(x / 2)] & 0xF0) | index : index << 4);
    }
    bmpPutRow(&d, row.data(), y, d.bytesPerLine);
  }
  EXPECT_EQ(resizeResample(&d, 8, 8), SUCCESS);
  std::vector<uint8_t> indexes;
  for (int32_t y = 0; y < 8; ++y) {
    bmpGetRow(&d, row.data(), y, d.bytesPerLine);
    for (int32_t x = 0; x < 8; ++x)
      indexes.push_back(kind.bitsPerPixel == 8 ? row[size_t(x)]
                                               : uint8_t((row[size_t(x / 2)] >> (x & 1 ? 0 : 4)) & 15));
  }
  bmpFree(&d);
  return indexes;
}

TEST(ResizeResample, PaletteBitmapsAreDitheredBackGrayRampsAreNot) {
  // 4 bits, a palette from black (0) to white (15): grey 127 has no entry
  // of its own, and dithering mixes the neighbours around it.
  std::vector<uint8_t> dithered = halvedCheckerboard({"4-bit ramp", 4, 0, BitmapKind::GrayRamp});
  int32_t kinds = 0;
  for (int32_t v = 0; v < 16; ++v) kinds += std::count(dithered.begin(), dithered.end(), v) > 0;
  EXPECT_GT(kinds, 1) << "a grey between entries is dithered";
  // 8 bits with a 256-level ramp: the average itself, 255 / 2.
  std::vector<uint8_t> averaged = halvedCheckerboard({"8-bit ramp", 8, 0, BitmapKind::GrayRamp});
  EXPECT_EQ(averaged, std::vector<uint8_t>(64, 127));
}

std::vector<int32_t> reported;
int32_t stopAt = -1;
int32_t PNTG_CDECL record(int32_t percent, void*) {
  reported.push_back(percent);
  return int32_t(reported.size()) - 1 == stopAt ? 0 : 1;
}

TEST(ResizeResample, ProgressAndAStopThatLeavesTheBitmapAsItWas) {
  ASSERT_EQ(ctxSetStatusCallback(record, nullptr), 1);
  const BitmapKind kind{"8-bit palette", 8, 0, BitmapKind::Random};
  for (auto [width, height] : {std::pair{30, 7}, std::pair{5, 3}}) {
    BitmapDesc d = randomBitmap(kind, 12, 5, 3);
    reported.clear();
    stopAt = -1;
    ASSERT_EQ(resizeResample(&d, width, height), SUCCESS);
    EXPECT_EQ(reported.front(), 0);
    EXPECT_EQ(reported.back(), 100);
    EXPECT_EQ(reported.size(), size_t(height) + 1);
    bmpFree(&d);
    for (int32_t stop : {0, 2}) {
      d = randomBitmap(kind, 12, 5, 3);
      BitmapDesc before = d;
      std::vector<uint8_t> pixels = contents(&d);
      reported.clear();
      stopAt = stop;
      EXPECT_EQ(resizeResample(&d, width, height), 0);
      EXPECT_TRUE(sameDescriptor(d, before));
      EXPECT_EQ(contents(&d), pixels);
      bmpFree(&d);
    }
  }
  ctxSetStatusCallback(nullptr, nullptr);
}

TEST(ResizeResample, EveryAllocationFailureLeavesTheBitmapAsItWas) {
  for (const BitmapKind& kind : {kEveryWorkingFormat[1], kEveryWorkingFormat[6], kEveryWorkingFormat[9]}) {
    failEveryAllocation(resizeResample, kind, 9, 7, 20, 15);
    failEveryAllocation(resizeResample, kind, 9, 7, 4, 3);
  }
}

TEST(ResizeResample, AFailingRowWriteStopsTheResize) {
  // Dithered noise needs many runs a row: the run store of a compressed
  // 1-bit target grows while rows are written, and a refused growth is a
  // failed row write.
  const BitmapKind bw{"1-bit", 1, 0, BitmapKind::BlackWhite};
  EXPECT_GT(failEveryAllocation(resizeResample, bw, 1500, 12, 6000, 300, ALLOC_COMPRESSED | ALLOC_AUTO), 0);
}

TEST(ResizeResample, AFailingRowReadOrStorageLeavesTheBitmapAsItWas) {
  BitmapDesc d;
  bmpInit(&d, 8, 8, 24);
  d.flags = BMP_ALLOCATED | BMP_MEMORY | BMP_NO_STORAGE;  // no rows to read
  BitmapDesc before = d;
  EXPECT_EQ(resizeResample(&d, 4, 4), -1);
  EXPECT_TRUE(sameDescriptor(d, before));

  BitmapDesc real = randomBitmap(kEveryWorkingFormat[9], 8, 8, 2);
  before = real;
  osFailNth(OS_FAIL_MAPPING, 1, -1);
  EXPECT_EQ(resizeResample(&real, 16, 16), ERR_NOMEM);
  osFailReset();
  EXPECT_TRUE(sameDescriptor(real, before));
  EXPECT_EQ(resizeResample(nullptr, 4, 4), ERR_INV_BITMAP);
  bmpFree(&real);
}

TEST(ResizeResample, SumsOfManySixteenBitSamplesDoNotWrap) {
  // 70000 samples of 65535 sum to more than 32 bits hold.
  const uint32_t n = 70000;
  for (bool vertical : {false, true}) {
    BitmapDesc d = lineBitmap(std::vector<uint32_t>(n, 65535), 48, vertical);
    ASSERT_EQ(resizeResample(&d, vertical ? 1 : 2, vertical ? 2 : 1), SUCCESS);
    EXPECT_EQ(lineOf(&d, vertical), (std::vector<uint32_t>{65535, 65535}));
    bmpFree(&d);
  }
}

TEST(ResizeResample, TheMultiplyingDivisionIsExactBelowItsLimit) {
  std::mt19937 random(7);
  for (int32_t i = 0; i < 200000; ++i) {
    uint32_t d = 1 + random() % (i % 2 ? 70000u : 16u);
    uint32_t x = random() % pntg::kExactDivideLimit;
    // Just below and at a multiple of d, where a rounding error would show.
    uint32_t multiple = x / d * d;
    pntg::ExactDivider divide(d);
    for (uint32_t v : {x, multiple, multiple ? multiple - 1 : 0u, pntg::kExactDivideLimit - 1})
      ASSERT_EQ(divide(v), v / d) << v << " / " << d;
  }
}

TEST(ResizeResample, TheDispatchRoutesResamplingAndInterpolation) {
  const BitmapKind kind{"24-bit", 24, 1, BitmapKind::None};
  for (auto [flags, width, height] : {std::tuple{RESIZE_RESAMPLE, 20, 3}, std::tuple{RESIZE_INTERPOLATE, 4, 3}}) {
    BitmapDesc d = randomBitmap(kind, 9, 7, 3);
    PixelRows want = modelResize(&d, width, height, Smoothing::Resample);
    ASSERT_EQ(bmpResize(&d, width, height, uint32_t(flags)), SUCCESS);
    EXPECT_EQ(pixelRows(&d), want) << "flags " << flags;
    bmpFree(&d);
  }
}

struct Size {
  int32_t width, height;
};
// Shrinking and growing in each direction, by whole and by uneven factors.
// 40 columns to 20 and 10: the exact halving and quartering of one channel.
const Size kSources[] = {{13, 11}, {2, 2}, {40, 9}};
// Segments of more than 128 pixels or rows (300 / 2) take the increments;
// shorter ones are blended directly.
const Size kTargets[] = {{5, 4},   {29, 23}, {5, 23}, {29, 4},    {13, 4}, {40, 11},
                         {12, 10}, {1, 1},   {3, 37}, {300, 300}, {20, 4}, {10, 9}};

// A random bitmap of `kind` resized from `from` to `to` gives the model's pixels.
void expectTheModelsPixels(const BitmapKind& kind, const Size& from, const Size& to, uint32_t seed) {
  BitmapDesc d = randomBitmap(kind, from.width, from.height, seed);
  PixelRows want = modelResize(&d, to.width, to.height, Smoothing::Resample);
  ASSERT_EQ(resizeResample(&d, to.width, to.height), SUCCESS);
  EXPECT_EQ(pixelRows(&d), want) << kind.name << " " << from.width << "x" << from.height << " to " << to.width << "x"
                                 << to.height;
  bmpFree(&d);
}

TEST(ResizeResample, AgreesWithThePerSampleModel) {
  uint32_t seed = 100;
  for (const BitmapKind& kind : kEveryWorkingFormat)
    for (const Size& from : kSources)
      for (const Size& to : kTargets) expectTheModelsPixels(kind, from, to, ++seed);
}

// Rows of thousands of samples, shrunk by uneven short steps (3.7, 2.14,
// 7.7 and 3 with a remainder of one pixel), made a block of the row at a
// time.
TEST(ResizeResample, WideRowsAgreeWithThePerSampleModel) {
  const Size kWideTargets[] = {{811, 2}, {1400, 3}, {390, 1}, {1000, 3}};
  uint32_t seed = 500;
  for (const BitmapKind& kind : kEveryWorkingFormat)
    for (const Size& to : kWideTargets) expectTheModelsPixels(kind, {3001, 3}, to, ++seed);
}

}  // namespace
