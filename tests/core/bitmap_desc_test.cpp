// bmpInit and bytesForPixels.
#include <gtest/gtest.h>

#include <cstring>

#include "pntg/bitmap_desc.h"
#include "pntg/context.h"

namespace {

// Checks the sizes, colour count, pixel order and defaults that bmpInit puts into a record, and
// the byte counts that bytesForPixels returns. Records start out filled with 0xA5, so a byte that
// bmpInit fails to clear is seen when the raw record is scanned. Dither method and resolutions
// come from the calling thread's settings, so a test that expects given values imports them first,
// and the one that varies them puts 7, 150 and 150 back at its end.
bool allZero(const BitmapDesc& d) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&d);
  for (size_t i = 0; i < sizeof d; ++i) {
    if (bytes[i]) return false;
  }
  return true;
}

// A record full of non-zero bytes, to see that bmpInit clears everything.
BitmapDesc dirtyDesc() {
  BitmapDesc d;
  std::memset(&d, 0xA5, sizeof d);
  return d;
}

// The ASSERT inside this void helper ends only the helper when it fails; the calling test is
// marked failed but runs on.
void setDefaults(int32_t dither, int32_t xRes, int32_t yRes) {
  HostSettings s = hostSettingsWithIo(sysOpen, sysRead, sysWrite, sysSeek, sysClose, nullptr);
  s.defaultDither = dither;
  s.defaultXRes = xRes;
  s.defaultYRes = yRes;
  ASSERT_EQ(ctxImportSettings(&s), 1);
}

struct InitCase {
  int32_t width, height, bitsPerPixel;
  int32_t bytesPerLine;
  uint32_t dataSize;
  int32_t colors, pixelOrder;
};

TEST(BmpInit, SetsUpEachShape) {
  setDefaults(7, 150, 150);
  // Rows are padded to a multiple of 4 bytes: 100 pixels of 1 bit need 13 bytes and take 16, and
  // 33 pixels of 48 bits need 198 and take 200, so two rows make 400. Colours are two to the power
  // of the depth up to 8 bits and 0 above that.
  const InitCase cases[] = {
      {576, 720, 1, 72, 72 * 720, 2, 0},
      {100, 10, 1, 16, 160, 2, 0},
      {3, 2, 24, 12, 24, 0, 1},
      {1, 1, 64, 8, 8, 0, 1},
      {5, 3, 12, 8, 24, 0, 2},
      {5, 3, 16, 12, 36, 0, 1},
      {7, 1, 8, 8, 8, 256, 0},
      {9, 1, 4, 8, 8, 16, 0},
      {11, 1, 3, 8, 8, 8, 0},
      {0, 720, 1, 0, 0, 2, 0},  // width 0 succeeds; storage is refused later
      {33, 2, 48, 200, 400, 0, 1},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.bitsPerPixel);
    BitmapDesc d = dirtyDesc();
    ASSERT_EQ(bmpInit(&d, c.width, c.height, c.bitsPerPixel), SUCCESS);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(d.bytesPerLine, c.bytesPerLine);
    EXPECT_EQ(d.dataSize, c.dataSize);
    EXPECT_EQ(d.colors, c.colors);
    EXPECT_EQ(d.pixelOrder, c.pixelOrder);
    EXPECT_EQ(d.orientation, 2);
    EXPECT_EQ(d.ditherMethod, 7);
    EXPECT_EQ(d.grayLowBit, 0);
    EXPECT_EQ(d.auxLowBit, 0);
    EXPECT_EQ(d.grayHighBit, c.bitsPerPixel - 1);
    EXPECT_EQ(d.auxHighBit, c.bitsPerPixel - 1);
    EXPECT_EQ(d.reserved1, 100);

    // Everything else is zero: clear the fields just checked and look.
    BitmapDesc rest = d;
    // The resolutions are cleared here without having been checked;
    // ResolutionsComeFromThreadDefaults covers them. The two low-bit fields stay in, as they must
    // be zero anyway.
    rest.width = rest.height = rest.bitsPerPixel = rest.bytesPerLine = 0;
    rest.dataSize = 0;
    rest.colors = rest.pixelOrder = rest.orientation = rest.ditherMethod = 0;
    rest.xResolution = rest.yResolution = 0;
    rest.grayHighBit = rest.auxHighBit = rest.reserved1 = 0;
    EXPECT_TRUE(allZero(rest));
  }
}

TEST(BmpInit, RefusalsLeaveTheRecordZero) {
  struct Refusal {
    int32_t width, height, bitsPerPixel, status;
  };
  // A depth of 0 is refused as soon as the width is not 0, while AllZeroShapeOnlyClears expects 0,
  // 0, 0 to succeed. The last row holds 2^32 bits, which would wrap to 0 if counted in 32 bits,
  // yet it is only 2^29 bytes and must be accepted.
  const Refusal cases[] = {
      {10, 10, 9, ERR_BAD_BPP},
      {10, 10, 10, ERR_BAD_BPP},
      {10, 0, 0, ERR_BAD_BPP},
      {10, 10, -1, ERR_BAD_BPP},
      {10, 10, 65, ERR_BAD_BPP},
      {-1, 10, 1, ERR_BAD_SIZE},
      {10, -1, 1, ERR_BAD_SIZE},
      // Sizes that do not fit 32 bits are refused instead of wrapping.
      {0x7FFFFFFF, 1, 64, ERR_BAD_SIZE},  // row of 16 GB
      {65536, 65536, 8, ERR_BAD_SIZE},    // image of 4 GB
      {0x40000000, 1, 32, ERR_BAD_SIZE},  // row of 4 GB, wraps to 0
      {536870912, 1, 8, SUCCESS},         // row of 512 MB: fits
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.bitsPerPixel);
    BitmapDesc d = dirtyDesc();
    EXPECT_EQ(bmpInit(&d, c.width, c.height, c.bitsPerPixel), c.status);
    if (c.status != SUCCESS) {
      EXPECT_TRUE(allZero(d));
    }
  }
}

TEST(BmpInit, AllZeroShapeOnlyClears) {
  BitmapDesc d = dirtyDesc();
  EXPECT_EQ(bmpInit(&d, 0, 0, 0), SUCCESS);
  EXPECT_TRUE(allZero(d));
}

TEST(BmpInit, ResolutionsComeFromThreadDefaults) {
  struct Case {
    int32_t xDefault, yDefault, x, y;
  };
  // Each axis falls back to 150 by itself when its default is zero or negative, so -3 and 72 give
  // 150 and 72.
  const Case cases[] = {{0, 0, 150, 150}, {-3, 72, 150, 72}, {300, -1, 300, 150}, {96, 200, 96, 200}};
  for (const Case& c : cases) {
    setDefaults(3, c.xDefault, c.yDefault);
    BitmapDesc d;
    ASSERT_EQ(bmpInit(&d, 8, 8, 1), SUCCESS);
    EXPECT_EQ(d.xResolution, c.x) << c.xDefault;
    EXPECT_EQ(d.yResolution, c.y) << c.yDefault;
    EXPECT_EQ(d.ditherMethod, 3);
  }
  setDefaults(7, 150, 150);
}

TEST(BytesForPixels, ByteOfPixelAtEachDepth) {
  struct Case {
    int32_t bits;
    uint32_t pixels, bytes;
  };
  // Partial bytes are dropped: 15 pixels of 1 bit give 1, and 10 pixels of 3 bits give 30 / 8 = 3.
  // Depths without a rule of their own, such as 9, 0 and -4, return the pixel count itself.
  const Case cases[] = {
      {1, 15, 1},
      {1, 16, 2},
      {2, 5, 1},
      {3, 10, 3},
      {4, 5, 2},
      {5, 8, 5},
      {6, 5, 3},
      {7, 9, 7},
      {8, 7, 7},
      {12, 5, 7},
      {16, 5, 10},
      {24, 5, 15},
      {32, 5, 20},
      {48, 5, 30},
      {64, 5, 40},
      {9, 7, 7},
      {0, 7, 7},
      {-4, 7, 7},
      // Products are taken before the division and wrap in 32 bits.
      {3, 0x60000000u, 0x04000000u},   // 3n wraps to 0x20000000, / 8
      {6, 0x60000000u, 0x08000000u},   // 3n wraps to 0x20000000, / 4
      {2, 0xFFFFFFFFu, 0x3FFFFFFFu},   // n / 4 has no product
      {12, 0xFFFFFFFFu, 0x7FFFFFFEu},  // n + n / 2 wraps, unlike 3n / 2
      {24, 0x60000000u, 0x20000000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytesForPixels(c.bits, c.pixels), c.bytes) << "bits " << c.bits << " pixels " << c.pixels;
  }
}

}  // namespace
