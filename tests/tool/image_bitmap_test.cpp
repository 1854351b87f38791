// Images moved into library bitmaps: an image handed over for good gives its
// memory back band by band as its rows move, and every row still arrives
// whole, for the layouts copied as they are and those converted on the way.
#include <gtest/gtest.h>

#include <vector>

#include "image_bitmap.h"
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

TEST(ImageBitmap, ImageHandedOverArrivesWhole) {
  for (PixelLayout layout : {PixelLayout::Gray8, PixelLayout::Rgb24}) {
    Image image = patterned(layout, 1999, 1200);
    BitmapDesc want{}, have{};
    ASSERT_EQ(bitmapFromImage(image, &want), SUCCESS);
    ASSERT_EQ(bitmapFromImage(std::move(image), &have), SUCCESS);
    EXPECT_TRUE(image.pixels.empty()) << "the image handed over is left empty";
    std::vector<uint8_t> a(size_t(want.bytesPerLine)), b(a.size());
    for (int32_t y = 0; y < want.height; ++y) {
      ASSERT_EQ(bmpGetRow(&want, a.data(), y, want.bytesPerLine), want.bytesPerLine);
      ASSERT_EQ(bmpGetRow(&have, b.data(), y, have.bytesPerLine), have.bytesPerLine);
      ASSERT_TRUE(a == b) << "row " << y << " of layout " << int(layout);
    }
    bmpFree(&want);
    bmpFree(&have);
  }
}

}  // namespace
}  // namespace pntg::tool
