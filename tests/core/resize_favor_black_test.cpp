// resizeFavorBlack through bmpResize and directly: thresholds, rows combined
// and reused, colour sense, run lists of either side, a per-pixel model on
// random pictures, and every failure leaving the caller's bitmap as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pntg/context.h"
#include "pntg/heap.h"
#include "pntg/palette.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"
#include "support/bitmap_helpers.h"

namespace {

using pntg::test::getRuns;
using pntg::test::putRuns;
using pntg::test::Runs;

// A 1-bit picture as black (1) and white (0) pixels, row 0 first.
struct Grid {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> black;
  Grid(int32_t w, int32_t h) : width(w), height(h), black(size_t(w) * size_t(h)) {}
  uint8_t& at(int32_t x, int32_t y) { return black[size_t(y) * size_t(width) + size_t(x)]; }
  uint8_t at(int32_t x, int32_t y) const { return black[size_t(y) * size_t(width) + size_t(x)]; }
  bool operator==(const Grid&) const = default;
};

// Rows drawn as text: '#' black, anything else white.
Grid draw(const std::vector<std::string>& rows) {
  Grid g(int32_t(rows[0].size()), int32_t(rows.size()));
  for (int32_t y = 0; y < g.height; ++y)
    for (int32_t x = 0; x < g.width; ++x) g.at(x, y) = rows[size_t(y)][size_t(x)] == '#';
  return g;
}

Grid upsideDown(const Grid& g) {
  Grid out(g.width, g.height);
  for (int32_t y = 0; y < g.height; ++y)
    for (int32_t x = 0; x < g.width; ++x) out.at(x, g.height - 1 - y) = g.at(x, y);
  return out;
}

std::string text(const Grid& g) {
  std::string s;
  for (int32_t y = 0; y < g.height; ++y) {
    for (int32_t x = 0; x < g.width; ++x) s += g.at(x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

// How black is stored: value 1 under a falling grey ramp (white, black), as
// MacPaint has it, or value 0 under a rising one (black, white).
enum class Sense { OneIsBlack, ZeroIsBlack };

const ColorEntry kFalling[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
const ColorEntry kRising[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

void setPalette(BitmapDesc* d, Sense sense) {
  d->hPalette = palCreate(sense == Sense::OneIsBlack ? kFalling : kRising, 2);
}

void writeGrid(BitmapDesc* d, const Grid& g, Sense sense) {
  std::vector<uint8_t> row(size_t(d->bytesPerLine));
  for (int32_t y = 0; y < g.height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int32_t x = 0; x < g.width; ++x) {
      bool one = g.at(x, y) == (sense == Sense::OneIsBlack);
      if (one) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    ASSERT_EQ(bmpPutRow(d, row.data(), y, d->bytesPerLine), d->bytesPerLine);
  }
}

// A 1-bit bitmap holding the picture, with the palette of its sense; row 0
// on top unless the orientation says otherwise.
BitmapDesc makeBitmap(const Grid& g, uint32_t mode, Sense sense = Sense::OneIsBlack, int32_t orientation = 0) {
  BitmapDesc d;
  EXPECT_EQ(bmpInit(&d, g.width, g.height, 1), SUCCESS);
  EXPECT_EQ(bmpAlloc(&d, mode), SUCCESS);
  d.orientation = orientation;
  setPalette(&d, sense);
  writeGrid(&d, g, sense);
  return d;
}

Grid readGrid(BitmapDesc* d, Sense sense = Sense::OneIsBlack) {
  Grid g(d->width, d->height);
  std::vector<uint8_t> row(size_t(d->bytesPerLine));
  for (int32_t y = 0; y < d->height; ++y) {
    EXPECT_EQ(bmpGetRow(d, row.data(), y, d->bytesPerLine), d->bytesPerLine);
    for (int32_t x = 0; x < d->width; ++x) {
      bool one = row[size_t(x / 8)] & (0x80 >> (x % 8));
      g.at(x, y) = one == (sense == Sense::OneIsBlack);
    }
  }
  return g;
}

// bmpResize with favour-black of the picture in the given storage; the
// rows as stored, by index.
Grid favourBlack(const Grid& g, int32_t width, int32_t height, uint32_t mode, Sense sense = Sense::OneIsBlack,
                 int32_t orientation = 0) {
  BitmapDesc d = makeBitmap(g, mode, sense, orientation);
  EXPECT_EQ(bmpResize(&d, width, height, RESIZE_FAVOR_BLACK), SUCCESS);
  Grid out = readGrid(&d, sense);
  bmpFree(&d);
  return out;
}

const uint32_t kStorages[] = {ALLOC_AUTO, ALLOC_COMPRESSED};

TEST(FavorBlack, ThresholdsFollowTheBlockSize) {
  // A target pixel of a bw x bh block turns black at `threshold` black
  // pixels and stays white at one fewer.
  const struct {
    int32_t blockWidth, blockHeight, threshold;
  } cases[] = {{2, 2, 1}, {3, 3, 2}, {4, 4, 3}, {5, 5, 5}, {10, 10, 10}, {2, 8, 3}};
  for (const auto& c : cases) {
    for (uint32_t mode : kStorages) {
      for (int32_t count : {c.threshold - 1, c.threshold}) {
        // Two blocks across and down; the black pixels of the top-left block
        // are spread over its rows and columns.
        Grid g(2 * c.blockWidth, 2 * c.blockHeight);
        for (int32_t k = 0; k < count; ++k) g.at((k * 7) % c.blockWidth, k % c.blockHeight) = 1;
        Grid out = favourBlack(g, 2, 2, mode);
        EXPECT_EQ(out.at(0, 0), count >= c.threshold)
            << c.blockWidth << " x " << c.blockHeight << " block, " << count << " black, storage " << mode;
        EXPECT_EQ(out.at(1, 0) + out.at(0, 1) + out.at(1, 1), 0);
      }
    }
  }
}

TEST(FavorBlack, EnlargingCombinesALoneRowWithTheNextAndRepeatsSharedRows) {
  // Three source rows to four target rows: rows 0, 0, 1, 2. Target row 2
  // alone maps to source row 1 and also takes row 2; target rows 0 and 1
  // share source row 0 and show it alone; the bottom row stands in for the
  // row after it.
  const struct {
    std::vector<std::string> source, want;
  } cases[] = {
      {{"#", ".", "."}, {"##", "##", "..", ".."}},
      {{".", "#", "."}, {"..", "..", "##", ".."}},
      {{".", ".", "#"}, {"..", "..", "##", "##"}},
  };
  for (const auto& c : cases) {
    for (uint32_t mode : kStorages) {
      EXPECT_EQ(text(favourBlack(draw(c.source), 2, 4, mode)), text(draw(c.want))) << "storage " << mode;
    }
  }
  // Columns grow by nearest neighbour: column j samples floor(j * 3 / 7).
  EXPECT_EQ(text(favourBlack(draw({"#.#"}), 7, 1, ALLOC_COMPRESSED)), "###..##\n");
}

TEST(FavorBlack, TheBottomRowIsCountedAgainRatherThanReadPast) {
  // Nine columns to one (threshold 2) and two rows to three: the last
  // target row alone maps to the last source row, which stands in for the
  // row after it, so its single black pixel counts twice.
  Grid g = draw({"....#....", "....#...."});
  for (uint32_t mode : kStorages) EXPECT_EQ(text(favourBlack(g, 1, 3, mode)), ".\n.\n#\n");
}

TEST(FavorBlack, ThinLinesSurviveAHalvingThatNearestNeighbourLoses) {
  Grid g(64, 64);
  for (int32_t k = 0; k < 64; ++k) {
    g.at(k, 33) = 1;     // a horizontal line on an odd row
    g.at(17, k) = 1;     // a vertical line on an odd column
    g.at(k, k ^ 1) = 1;  // a diagonal that only touches odd pixels every other row
  }
  for (uint32_t mode : kStorages) {
    Grid out = favourBlack(g, 32, 32, mode);
    for (int32_t k = 0; k < 32; ++k) {
      EXPECT_EQ(out.at(k, 16), 1) << k;
      EXPECT_EQ(out.at(8, k), 1) << k;
      EXPECT_EQ(out.at(k, k), 1) << k;
    }
  }
}

TEST(FavorBlack, AFallingRampAndInvertedBitsUnderARisingRampGiveTheSamePicture) {
  std::mt19937 random(7);
  Grid g(37, 23);
  for (uint8_t& b : g.black) b = random() % 5 == 0;
  for (uint32_t mode : kStorages) {
    Grid falling = favourBlack(g, 12, 9, mode, Sense::OneIsBlack);
    Grid rising = favourBlack(g, 12, 9, mode, Sense::ZeroIsBlack);
    EXPECT_EQ(text(falling), text(rising));
    EXPECT_GT(std::count(falling.black.begin(), falling.black.end(), 1), 0);
  }
}

TEST(FavorBlack, EmptyFirstRunsOnBothSides) {
  // Value 1 is black: a row starting black has an empty first run, in the
  // source's list and in the target's.
  BitmapDesc d;
  bmpInit(&d, 8, 2, 1);
  ASSERT_EQ(bmpAlloc(&d, ALLOC_COMPRESSED), SUCCESS);
  setPalette(&d, Sense::OneIsBlack);
  ASSERT_EQ(putRuns(&d, 0, {0, 2, 6}), SUCCESS);
  ASSERT_EQ(putRuns(&d, 1, {0, 1, 3, 4}), SUCCESS);
  ASSERT_EQ(bmpResize(&d, 4, 1, RESIZE_FAVOR_BLACK), SUCCESS);
  EXPECT_EQ(getRuns(&d, 0), (Runs{0, 1, 1, 2}));
  bmpFree(&d);
}

TEST(FavorBlack, LongTargetRunsArePiecesOfAtMost65535) {
  // Growing an all-black row past 65535 pixels, and an all-white one.
  for (bool black : {true, false}) {
    Grid g(40000, 1);
    std::fill(g.black.begin(), g.black.end(), uint8_t(black));
    BitmapDesc d = makeBitmap(g, ALLOC_COMPRESSED);
    ASSERT_EQ(bmpResize(&d, 140000, 2, RESIZE_FAVOR_BLACK), SUCCESS);
    Runs want = black ? Runs{0, 65535, 0, 65535, 0, 8930} : Runs{65535, 0, 65535, 0, 8930};
    EXPECT_EQ(getRuns(&d, 0), want);
    EXPECT_EQ(getRuns(&d, 1), want);
    bmpFree(&d);
  }
}

TEST(FavorBlack, RowsAreTakenBottomFirstOnEitherSideWithOrientationTwo) {
  Grid g = draw({"##..", "....", "....", "..##"});
  const struct {
    int32_t sourceOrientation, targetOrientation;
    std::string want;  // the target's rows by index
  } cases[] = {{0, 0, "#.\n.#\n"}, {2, 0, ".#\n#.\n"}, {0, 2, ".#\n#.\n"}, {2, 2, "#.\n.#\n"}};
  for (const auto& c : cases) {
    for (uint32_t mode : kStorages) {
      BitmapDesc source = makeBitmap(g, mode);
      source.orientation = c.sourceOrientation;
      BitmapDesc target;
      bmpInit(&target, 2, 2, 1);
      ASSERT_EQ(bmpAlloc(&target, mode), SUCCESS);
      target.orientation = c.targetOrientation;
      ASSERT_EQ(resizeFavorBlack(&source, &target), SUCCESS);
      EXPECT_EQ(text(readGrid(&target)), c.want) << c.sourceOrientation << " -> " << c.targetOrientation;
      bmpFree(&target);
      bmpFree(&source);
    }
  }
}

// The favour-black rule written pixel by pixel, independently of the run
// lists and accumulators: column j of a shrinking width covers source
// columns floor(j * sw / tw) up to floor((j + 1) * sw / tw), of a growing
// one the column floor(j * sw / tw); rows likewise when the height shrinks.
// When it grows, a target row that alone maps to its source row adds the
// row after it (the bottom row standing in for that), and target rows that
// share a source row show it alone.
Grid model(const Grid& g, int32_t tw, int32_t th) {
  const int64_t sw = g.width, sh = g.height;
  auto source = [](int64_t k, int64_t s, int64_t t) { return k * s / t; };
  int64_t blockWidth = tw < sw ? sw / tw : 1, blockHeight = th < sh ? sh / th : 1;
  int64_t s = int64_t(std::floor(std::sqrt(double(blockWidth * blockHeight))));
  int64_t threshold = s <= 2 ? 1 : s <= 4 ? s - 1 : s;

  Grid out(tw, th);
  for (int64_t i = 0; i < th; ++i) {
    int64_t r = source(i, sh, th);
    std::vector<int64_t> rows;
    if (th < sh) {
      for (int64_t y = r; y < source(i + 1, sh, th); ++y) rows.push_back(y);
    } else {
      int64_t first = i;  // the first target row on source row r
      while (first > 0 && source(first - 1, sh, th) == r) --first;
      rows.push_back(r);
      bool alone = source(first + 1, sh, th) > r;
      if (alone) rows.push_back(std::min(r + 1, sh - 1));
    }
    for (int64_t j = 0; j < tw; ++j) {
      int64_t from = source(j, sw, tw), to = tw < sw ? source(j + 1, sw, tw) : from + 1;
      int64_t count = 0;
      for (int64_t y : rows)
        for (int64_t x = from; x < to; ++x) count += g.at(int32_t(x), int32_t(y));
      out.at(int32_t(j), int32_t(i)) = count >= threshold;
    }
  }
  return out;
}

// Runs of random lengths around a chosen mean, sometimes a whole row of one colour.
Grid randomPicture(std::mt19937& random, int32_t width, int32_t height) {
  Grid g(width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint32_t kind = random() % 8;
    if (kind == 0 || kind == 1) {
      for (int32_t x = 0; x < width; ++x) g.at(x, y) = uint8_t(kind);
      continue;
    }
    std::geometric_distribution<int32_t> length(1.0 / double(1 + random() % (kind == 2 ? 20000 : 40)));
    uint8_t colour = random() % 2;
    for (int32_t x = 0; x < width;) {
      int32_t n = std::min(width - x, 1 + length(random));
      for (int32_t k = 0; k < n; ++k) g.at(x + k, y) = colour;
      x += n;
      colour ^= 1;
    }
  }
  return g;
}

TEST(FavorBlack, MatchesAPerPixelModelOnRandomPictures) {
  std::mt19937 random(20261224);
  auto size = [&](int32_t most) {
    // Mostly small sizes, where the column arithmetic has most corners, and
    // some up to `most`.
    return random() % 3 ? 1 + int32_t(random() % 40) : 1 + int32_t(random() % uint32_t(most));
  };
  for (int trial = 0; trial < 120; ++trial) {
    int32_t sw = trial % 10 == 0 ? 70000 - int32_t(random() % 100) : size(70000);
    int32_t sh = size(24);
    // Shrinking and growing in each direction, mixed.
    int32_t tw =
        random() % 2 ? 1 + int32_t(random() % uint32_t(sw)) : sw + int32_t(random() % uint32_t(std::min(sw, 70000)));
    int32_t th = random() % 2 ? 1 + int32_t(random() % uint32_t(sh)) : sh + int32_t(random() % 20);
    if (tw == sw && th == sh) continue;
    Grid g = randomPicture(random, sw, sh);
    uint32_t mode = kStorages[trial % 2];
    // Bottom-first rows (the default of new bitmaps) turn the picture over
    // on the way in and back on the way out.
    int32_t orientation = trial % 4 < 2 ? 0 : 2;
    Grid want = orientation == 0 ? model(g, tw, th) : upsideDown(model(upsideDown(g), tw, th));
    Grid have = favourBlack(g, tw, th, mode, Sense::OneIsBlack, orientation);
    ASSERT_TRUE(have == want) << sw << " x " << sh << " -> " << tw << " x " << th << " storage " << mode
                              << " orientation " << orientation
                              << (sw <= 80 && tw <= 80 ? "\nhave\n" + text(have) + "want\n" + text(want) : "");
  }
}

TEST(FavorBlack, WideRowsKeepTheirColumnArithmeticInRange) {
  // 70,000 x 70,000 overflows 32 bits: columns near the right edge must
  // still take their own pixels.
  Grid g(70000, 2);
  g.at(69999, 0) = 1;
  g.at(34999, 1) = 1;
  for (uint32_t mode : kStorages) {
    Grid out = favourBlack(g, 69999, 1, mode);
    Grid want = model(g, 69999, 1);
    EXPECT_TRUE(out == want);
    EXPECT_EQ(out.at(69998, 0), 1);
    EXPECT_EQ(std::count(out.black.begin(), out.black.end(), 1), 2);
  }
}

TEST(FavorBlack, IntSqrtIsTheFloorOfTheSquareRoot) {
  const struct {
    uint32_t a, want;
  } cases[] = {{0, 0},
               {1, 1},
               {2, 1},
               {3, 1},
               {4, 2},
               {99, 9},
               {100, 10},
               {120, 10},
               {121, 11},
               {0xFFFFFFFF, 65535},
               {0xFFFE0001, 65535},
               {0xFFFE0000, 65534}};
  for (const auto& c : cases) EXPECT_EQ(intSqrt(c.a), c.want) << c.a;
  for (uint32_t a = 0; a < (1u << 20); ++a) ASSERT_EQ(intSqrt(a), uint32_t(std::sqrt(double(a)))) << a;
  // Either side of every square up to 2^32.
  for (uint64_t k = 2; k < 65536; ++k) {
    uint32_t square = uint32_t(k * k);
    ASSERT_EQ(intSqrt(square - 1), k - 1) << square - 1;
    ASSERT_EQ(intSqrt(square), k) << square;
    ASSERT_EQ(intSqrt(square + 1), k) << square + 1;
  }
}

std::vector<int32_t> reported;
int32_t stopAt = -1;  // the call index whose result is 0
int32_t PNTG_CDECL record(int32_t percent, void*) {
  reported.push_back(percent);
  return int32_t(reported.size()) - 1 == stopAt ? 0 : 1;
}

bool sameDescriptor(BitmapDesc a, BitmapDesc b) {
  a.cachedRow = b.cachedRow = 0;
  a.cachedRowOffset = b.cachedRowOffset = 0;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(FavorBlack, ReportsProgressAndAStopLeavesTheBitmapAsItWas) {
  ASSERT_EQ(ctxSetStatusCallback(record, nullptr), 1);
  Grid g = draw({"#...#...", "..#...#.", "........", ".#.#.#.#"});
  const struct {
    int32_t height, stop;
    std::vector<int32_t> want;
  } cases[] = {
      {3, -1, {0, 33, 66, 100}},
      {7, -1, {0, 14, 28, 42, 57, 71, 85, 100}},
      {7, 0, {0}},
      {7, 3, {0, 14, 28, 42}},
  };
  for (const auto& c : cases) {
    BitmapDesc d = makeBitmap(g, ALLOC_COMPRESSED);
    BitmapDesc before = d;
    reported.clear();
    stopAt = c.stop;
    int32_t r = bmpResize(&d, 3, c.height, RESIZE_FAVOR_BLACK);
    EXPECT_EQ(reported, c.want) << "height " << c.height << " stop " << c.stop;
    if (c.stop < 0) {
      EXPECT_EQ(r, SUCCESS);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(sameDescriptor(d, before));
      EXPECT_EQ(text(readGrid(&d)), text(g));
    }
    bmpFree(&d);
  }
  ctxSetStatusCallback(nullptr, nullptr);
}

// Steps a failure through every allocation that bmpResize makes and checks
// that each leaves the bitmap as it was (AddressSanitizer's leak check sees
// anything left behind). The allocations a successful resize makes.
uint32_t failEveryAllocation(const Grid& g, uint32_t mode, int32_t width, int32_t height) {
  BitmapDesc d = makeBitmap(g, mode);
  uint32_t start = heapAllocationCount();
  EXPECT_EQ(bmpResize(&d, width, height, RESIZE_FAVOR_BLACK), SUCCESS);
  uint32_t needed = heapAllocationCount() - start;
  bmpFree(&d);
  for (uint32_t nth = 1; nth <= needed; ++nth) {
    d = makeBitmap(g, mode);
    BitmapDesc before = d;
    heapFailNth(int32_t(nth), 1);
    int32_t r = bmpResize(&d, width, height, RESIZE_FAVOR_BLACK);
    heapFailNth(0, 0);
    EXPECT_EQ(r, ERR_NOMEM) << "allocation " << nth;
    EXPECT_TRUE(sameDescriptor(d, before)) << "allocation " << nth;
    EXPECT_TRUE(readGrid(&d) == g) << "allocation " << nth;
    bmpFree(&d);
  }
  return needed;
}

TEST(FavorBlack, EveryAllocationFailureLeavesTheBitmapAsItWas) {
  Grid g = draw({"#..#..#.", ".#..#..#", "..#..#..", "#.#.#.#."});
  for (uint32_t mode : kStorages) failEveryAllocation(g, mode, 3, 3);
}

TEST(FavorBlack, ARunStoreThatCannotGrowLeavesTheBitmapAsItWas) {
  // Alternating pixels need a run a pixel: the target's rows outgrow the run
  // pool's first block, so later allocations are row writes that fail.
  Grid busy(3000, 40);
  for (int32_t y = 0; y < busy.height; ++y)
    for (int32_t x = 0; x < busy.width; x += 2) busy.at(x, y) = 1;
  Grid blank(3000, 40);
  uint32_t withRows = failEveryAllocation(busy, ALLOC_COMPRESSED, 6000, 80);
  uint32_t setUp = failEveryAllocation(blank, ALLOC_COMPRESSED, 6000, 80);
  EXPECT_GT(withRows, setUp);
}

TEST(FavorBlack, FailingRowTransfersStopTheResizeWithTheirStatus) {
  Grid g = draw({"#.#.", ".#.#"});
  BitmapDesc source = makeBitmap(g, ALLOC_AUTO);
  // Marked allocated but reaching no storage: every row transfer gives -1.
  BitmapDesc nowhere;
  bmpInit(&nowhere, 2, 1, 1);
  nowhere.flags = BMP_ALLOCATED;
  EXPECT_EQ(resizeFavorBlack(&source, &nowhere), -1);
  EXPECT_EQ(resizeFavorBlack(&nowhere, &source), -1);
  EXPECT_EQ(resizeFavorBlack(nullptr, &source), ERR_INV_BITMAP);
  BitmapDesc eightBit;
  bmpInit(&eightBit, 2, 1, 8);
  ASSERT_EQ(bmpAlloc(&eightBit, ALLOC_AUTO), SUCCESS);
  EXPECT_EQ(resizeFavorBlack(&source, &eightBit), ERR_INV_BITMAP);
  bmpFree(&eightBit);
  bmpFree(&source);
}

TEST(FavorBlack, ARunListWithManyEmptyRunsIsReadWhole) {
  // A compressed row may hold any number of empty runs; the source list is
  // sized for the longest stored row, not for width + 1 runs.
  BitmapDesc d;
  bmpInit(&d, 4, 2, 1);
  ASSERT_EQ(bmpAlloc(&d, ALLOC_COMPRESSED), SUCCESS);
  setPalette(&d, Sense::OneIsBlack);
  Runs padded(2000, 0);
  padded[1998] = 3;  // 1998 empty runs, 3 white pixels, then one black
  padded[1999] = 1;
  ASSERT_EQ(putRuns(&d, 0, padded), SUCCESS);
  ASSERT_EQ(bmpResize(&d, 2, 1, RESIZE_FAVOR_BLACK), SUCCESS);
  EXPECT_EQ(text(readGrid(&d)), ".#\n");
  bmpFree(&d);
}

}  // namespace
