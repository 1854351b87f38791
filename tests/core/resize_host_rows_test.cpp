// The smoothing resizes on bitmaps as hosts lay them out: rows longer than
// the width needs, in every storage kind and at every depth, must give what
// the same pixels in rows of the usual length give (and read nothing past a
// row buffer; the sanitizer builds check that); and 8-bit grey levels
// (pixelOrder 2) come back as grey levels under every method.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pntg/copy.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"
#include "support/bitmap_helpers.h"
#include "support/host_storage.h"
#include "support/resize_bitmaps.h"

namespace {

using namespace pntg::test;

// Every depth, with the colour orders and palettes that choose the working
// formats.
const BitmapKind kEveryDepth[] = {
    {"1-bit black and white", 1, 0, BitmapKind::BlackWhite},
    {"2-bit grey ramp", 2, 0, BitmapKind::GrayRamp},
    {"3-bit palette", 3, 0, BitmapKind::Random},
    {"4-bit without palette", 4, 0, BitmapKind::None},
    {"5-bit palette", 5, 0, BitmapKind::Random},
    {"6-bit palette", 6, 0, BitmapKind::Random},
    {"7-bit palette", 7, 0, BitmapKind::Random},
    {"8-bit palette", 8, 0, BitmapKind::Random},
    {"8-bit grey ramp", 8, 0, BitmapKind::GrayRamp},
    {"8-bit grey levels", 8, 2, BitmapKind::None},
    {"12-bit grey", 12, 2, BitmapKind::None},
    {"16-bit grey", 16, 2, BitmapKind::None},
    {"16-bit RGB555", 16, 1, BitmapKind::None},
    {"24-bit BGR", 24, 1, BitmapKind::None},
    {"32-bit", 32, 1, BitmapKind::None},
    {"48-bit", 48, 1, BitmapKind::None},
    {"64-bit", 64, 0, BitmapKind::None},
};

enum class Storage { Mapping, Tiles, RunLengthRows, GlobalMemory, TemporaryFile };

struct StorageKind {
  const char* name;
  Storage storage;
};

const StorageKind kEveryStorage[] = {
    {"single mapping", Storage::Mapping},
    {"tiles", Storage::Tiles},
    {"run-length rows", Storage::RunLengthRows},
    {"host global memory", Storage::GlobalMemory},
    {"host temporary file", Storage::TemporaryFile},
};

// A copy of `reference` (settings, palette and pixels) whose rows are
// `padding` bytes longer, the padding filled with 0xA5, in the storage
// given. False when that storage does not hold the depth or cannot be had.
bool paddedCopy(BitmapDesc* reference, int32_t padding, Storage storage, BitmapDesc* padded) {
  if (storage == Storage::RunLengthRows && reference->bitsPerPixel != 1) return false;
  if (bmpCreateLike(padded, reference, reference->width, reference->height, reference->bitsPerPixel,
                    CREATE_OWN_PALETTE | CREATE_NO_DISPLAY_STATE) != SUCCESS)
    return false;
  const int32_t natural = reference->bytesPerLine;
  padded->bytesPerLine = natural + padding;
  padded->dataSize = uint32_t(padded->bytesPerLine) * uint32_t(padded->height);
  bool made = false;
  switch (storage) {
    case Storage::Mapping: made = bmpAlloc(padded, ALLOC_SINGLE) == SUCCESS; break;
    case Storage::Tiles: made = bmpAlloc(padded, ALLOC_TILED) == SUCCESS; break;
    case Storage::RunLengthRows: made = bmpAlloc(padded, ALLOC_AUTO | ALLOC_COMPRESSED) == SUCCESS; break;
    case Storage::GlobalMemory: made = makeHostGlobal(padded, 12); break;
    case Storage::TemporaryFile:
      made = makeHostTempFile(padded, pntg::test::tempPath("padded-rows-" + std::to_string(padding)));
      break;
  }
  if (!made) return false;
  const uint32_t earlier = bmpLock(padded);
  std::vector<uint8_t> row(size_t(padded->bytesPerLine), 0xA5);
  for (int32_t y = 0; y < reference->height; ++y) {
    bmpGetRow(reference, row.data(), y, natural);
    EXPECT_EQ(bmpPutRow(padded, row.data(), y, padded->bytesPerLine), padded->bytesPerLine);
  }
  bmpUnlock(padded, earlier);
  return true;
}

// Every row of a bitmap, the width's bytes of each.
std::vector<std::vector<uint8_t>> pixelBytes(BitmapDesc* d) {
  const size_t used = (size_t(d->width) * size_t(d->bitsPerPixel) + 7) / 8;
  const uint32_t earlier = bmpLock(d);
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> row(size_t(d->bytesPerLine));
  for (int32_t y = 0; y < d->height; ++y) {
    bmpGetRow(d, row.data(), y, d->bytesPerLine);
    rows.emplace_back(row.begin(), row.begin() + ptrdiff_t(used));
  }
  bmpUnlock(d, earlier);
  return rows;
}

TEST(ResizeHostRows, RowsLongerThanTheWidthNeedsGiveTheUsualResult) {
  // Width 9 from the audit, and the same width kept (the rows are then read
  // straight into the working rows), grown and shrunk.
  const std::pair<int32_t, int32_t> kTargets[] = {{9, 12}, {9, 4}, {20, 15}, {4, 3}, {20, 4}};
  for (const BitmapKind& kind : kEveryDepth) {
    for (const StorageKind& storage : kEveryStorage) {
      for (int32_t padding : {4, 36}) {
        for (uint32_t flags : {uint32_t(RESIZE_RESAMPLE), uint32_t(RESIZE_INTERPOLATE)}) {
          for (auto [width, height] : kTargets) {
            const std::string what = std::string(kind.name) + ", " + storage.name + ", " + std::to_string(padding) +
                                     " bytes of padding, flags " + std::to_string(flags) + ", to " +
                                     std::to_string(width) + " x " + std::to_string(height);
            BitmapDesc reference = randomBitmap(kind, 9, 7, 21);
            BitmapDesc padded;
            if (!paddedCopy(&reference, padding, storage.storage, &padded)) {
              ASSERT_NE(storage.storage, Storage::Mapping) << what;
              bmpFree(&reference);
              continue;
            }
            ASSERT_EQ(bmpResize(&reference, width, height, flags), SUCCESS) << what;
            ASSERT_EQ(bmpResize(&padded, width, height, flags), SUCCESS) << what;
            EXPECT_EQ(pixelBytes(&padded), pixelBytes(&reference)) << what;
            bmpFree(&padded);
            bmpFree(&reference);
          }
        }
      }
    }
  }
}

// An 8-bit grey-level bitmap of `width` x 4 whose row holds `levels(x)`.
template <typename Levels>
BitmapDesc grayLevels(int32_t width, Levels levels) {
  std::vector<uint8_t> row;
  for (int32_t x = 0; x < width; ++x) row.push_back(levels(x));
  BitmapDesc d = bitmapWithRows(width, 8, {row, row, row, row});
  d.pixelOrder = ORDER_GRAY;
  return d;
}

const uint32_t kEveryMethod[] = {0, RESIZE_FAVOR_BLACK, RESIZE_RESAMPLE, RESIZE_INTERPOLATE};

TEST(ResizeHostRows, EightBitGrayLevelsComeBackAsGrayLevels) {
  for (uint32_t flags : kEveryMethod) {
    for (auto [width, height] : {std::pair{13, 9}, std::pair{5, 2}, std::pair{30, 3}}) {
      const std::string what =
          "flags " + std::to_string(flags) + ", to " + std::to_string(width) + " x " + std::to_string(height);
      BitmapDesc uniform = grayLevels(10, [](int32_t) { return uint8_t(0x5A); });
      ASSERT_EQ(bmpResize(&uniform, width, height, flags), SUCCESS) << what;
      EXPECT_EQ(uniform.pixelOrder, ORDER_GRAY) << what;
      EXPECT_EQ(pixelBytes(&uniform),
                std::vector<std::vector<uint8_t>>(size_t(height), std::vector<uint8_t>(size_t(width), 0x5A)))
          << what;
      bmpFree(&uniform);

      // A ramp of levels 0, 28, ..., 252 keeps rising, within its range,
      // with every target pixel within one step of the level of the source
      // pixel it stands for.
      BitmapDesc ramp = grayLevels(10, [](int32_t x) { return uint8_t(28 * x); });
      ASSERT_EQ(bmpResize(&ramp, width, height, flags), SUCCESS) << what;
      for (const std::vector<uint8_t>& row : pixelBytes(&ramp)) {
        for (int32_t x = 0; x < width; ++x) {
          const int32_t level = row[size_t(x)], nearest = 28 * (x * 10 / width);
          EXPECT_LE(std::abs(level - nearest), 28 + 1) << what << ", column " << x;
          if (x > 0) {
            EXPECT_GE(level, row[size_t(x) - 1]) << what << ", column " << x;
          }
        }
      }
      bmpFree(&ramp);
    }
  }
}

}  // namespace
