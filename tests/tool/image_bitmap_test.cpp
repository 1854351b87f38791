// Images moved into library bitmaps: an image handed over for good either
// becomes the bitmap's storage (rows as long as the bitmap's) or gives its
// memory back band by band as its rows move, and every row still arrives
// whole, for the layouts kept as they are and those converted on the way,
// with no memory left behind once the bitmap is freed.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/image_bitmap.h"
#include "pntg/os_hooks.h"
#include "pntg/os_memory.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace pntg::tool {
namespace {

// An image of several megabytes (several bands) whose every byte tells its place.
Image patterned(PixelLayout layout, int32_t width, int32_t height) {
  Image image = blankImage(width, height, layout);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 7 + i / 4093);
  return image;
}

struct HandOver {
  PixelLayout layout;
  int32_t width;
  bool taken;  // the bitmap keeps the image's own memory
};
constexpr HandOver kHandOvers[] = {
    {PixelLayout::Gray8, 1999, false},  {PixelLayout::Rgb24, 1999, false}, {PixelLayout::Gray8, 2000, true},
    {PixelLayout::Rgb24, 2000, true},   {PixelLayout::Rgb48, 2000, true},  {PixelLayout::Bilevel, 576, true},
    {PixelLayout::Bilevel, 580, false},
};

TEST(ImageBitmap, ImageHandedOverArrivesWhole) {
  for (const HandOver& c : kHandOvers) {
    SCOPED_TRACE("layout " + std::to_string(int(c.layout)) + ", width " + std::to_string(c.width));
    const uint32_t blocksBefore = osGlobalLiveCount();
    {
      Image image = patterned(c.layout, c.width, 1200);
      const uint8_t* memory = image.pixels.data();
      BitmapDesc want{}, have{};
      ASSERT_EQ(bitmapFromImage(image, &want), SUCCESS);
      ASSERT_EQ(bitmapFromImage(std::move(image), &have), SUCCESS);
      // NOLINTNEXTLINE(bugprone-use-after-move): what the move leaves behind is the point
      EXPECT_TRUE(image.pixels.empty()) << "the image handed over is left empty";
      EXPECT_EQ(have.pStorage == memory, c.taken);
      std::vector<uint8_t> a(size_t(want.bytesPerLine)), b(a.size());
      for (int32_t y = 0; y < want.height; ++y) {
        ASSERT_EQ(bmpGetRow(&want, a.data(), y, want.bytesPerLine), want.bytesPerLine);
        ASSERT_EQ(bmpGetRow(&have, b.data(), y, have.bytesPerLine), have.bytesPerLine);
        ASSERT_TRUE(a == b) << "row " << y;
      }
      bmpFree(&want);
      bmpFree(&have);
    }
    EXPECT_EQ(osGlobalLiveCount(), blocksBefore) << "memory left behind";
  }
}

// Colour rows of every width around the converter's steps of 16 pixels
// arrive as blue, green, red, copied or converted where they are.
TEST(ImageBitmap, ColourRowsArriveBlueFirst) {
  for (int32_t width = 1; width <= 50; ++width) {
    const Image image = patterned(PixelLayout::Rgb24, width, 3);
    for (bool handedOver : {false, true}) {
      Image copy = image;
      BitmapDesc bitmap{};
      ASSERT_EQ(handedOver ? bitmapFromImage(std::move(copy), &bitmap) : bitmapFromImage(copy, &bitmap), SUCCESS);
      std::vector<uint8_t> row(size_t(bitmap.bytesPerLine));
      for (int32_t y = 0; y < image.height; ++y) {
        ASSERT_EQ(bmpGetRow(&bitmap, row.data(), y, bitmap.bytesPerLine), bitmap.bytesPerLine);
        const uint8_t* rgb = image.pixels.data() + size_t(y) * image.stride;
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* bgr = &row[3 * size_t(x)];
          ASSERT_TRUE(bgr[0] == rgb[3 * x + 2] && bgr[1] == rgb[3 * x + 1] && bgr[2] == rgb[3 * x])
              << "width " << width << (handedOver ? ", handed over" : ", copied") << ": pixel " << x << " of row " << y;
        }
      }
      bmpFree(&bitmap);
    }
  }
}

TEST(ImageBitmap, ImageWhoseMemoryCannotBeLockedIsRefusedWithoutLeaks) {
  const uint32_t blocksBefore = osGlobalLiveCount();
  {
    Image image = patterned(PixelLayout::Gray8, 2000, 100);
    BitmapDesc bitmap{};
    osFailNth(OS_FAIL_GLOBAL_LOCK, 1, 1);
    EXPECT_EQ(bitmapFromImage(std::move(image), &bitmap), ERR_NOMEM);
    osFailReset();
    EXPECT_EQ(bitmap.flags & BMP_ALLOCATED, 0u);
    EXPECT_EQ(bitmap.hPalette, 0u);
  }
  EXPECT_EQ(osGlobalLiveCount(), blocksBefore);
}

}  // namespace
}  // namespace pntg::tool
