// The OS layer's palette objects: creation, reading back, nearest index,
// deletion, and bad handles.
#include <gtest/gtest.h>

#include "pntg/os_hooks.h"
#include "pntg/os_palette.h"

namespace {

const OsPaletteEntry kThree[3] = {{255, 0, 0, 1}, {0, 255, 0, 2}, {0, 0, 255, 3}};

TEST(OsPalette, HoldsItsEntriesUntilDeleted) {
  uint32_t palette = osCreatePalette(OS_PALETTE_VERSION, 3, kThree);
  ASSERT_NE(palette, 0u);

  uint16_t count = 0;
  EXPECT_EQ(osGetObject(palette, 2, &count), 2);
  EXPECT_EQ(count, 3);

  OsPaletteEntry read[4] = {};
  EXPECT_EQ(osGetPaletteEntries(palette, 1, 4, read), 2u);  // as many as there are from 1
  EXPECT_EQ(read[0].green, 255);
  EXPECT_EQ(read[0].flags, 2);
  EXPECT_EQ(read[1].blue, 255);
  EXPECT_EQ(osGetPaletteEntries(palette, 3, 1, read), 0u);

  EXPECT_EQ(osDeleteObject(palette), 1);
  // The deleted handle behaves as a bad handle, and is not deleted twice.
  count = 77;
  EXPECT_EQ(osGetObject(palette, 2, &count), 0);
  EXPECT_EQ(count, 77);
  EXPECT_EQ(osGetPaletteEntries(palette, 0, 3, read), 0u);
  EXPECT_EQ(osGetNearestPaletteIndex(palette, 0), OS_CLR_INVALID);
  EXPECT_EQ(osDeleteObject(palette), 0);
}

TEST(OsPalette, BadHandlesFailWithoutCrashing) {
  uint16_t count = 0;
  OsPaletteEntry entry{};
  for (uint32_t handle : {0u, 1u, 0x40000001u, 0x4FFFFFFFu, 0x10000001u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(osGetObject(handle, 2, &count), 0);
    EXPECT_EQ(osGetPaletteEntries(handle, 0, 1, &entry), 0u);
    EXPECT_EQ(osGetNearestPaletteIndex(handle, 0), OS_CLR_INVALID);
    EXPECT_EQ(osDeleteObject(handle), 0);
  }
}

TEST(OsPalette, RefusesBadRequests) {
  EXPECT_EQ(osCreatePalette(0x200, 3, kThree), 0u);
  EXPECT_EQ(osCreatePalette(OS_PALETTE_VERSION, 0, kThree), 0u);
  EXPECT_EQ(osCreatePalette(OS_PALETTE_VERSION, 257, kThree), 0u);
  EXPECT_EQ(osCreatePalette(OS_PALETTE_VERSION, 3, nullptr), 0u);

  uint32_t palette = osCreatePalette(OS_PALETTE_VERSION, 3, kThree);
  uint16_t count = 0;
  EXPECT_EQ(osGetObject(palette, 1, &count), 0);  // no room for the count
  EXPECT_EQ(osGetObject(palette, 2, nullptr), 0);
  EXPECT_EQ(osDeleteObject(palette), 1);
}

TEST(OsPalette, FailureInjection) {
  osFailNth(OS_FAIL_PALETTE, 2, 1);
  uint32_t first = osCreatePalette(OS_PALETTE_VERSION, 3, kThree);
  uint32_t second = osCreatePalette(OS_PALETTE_VERSION, 3, kThree);
  uint32_t third = osCreatePalette(OS_PALETTE_VERSION, 3, kThree);
  osFailReset();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(second, 0u);
  EXPECT_NE(third, 0u);
  osDeleteObject(first);
  osDeleteObject(third);
}

TEST(OsPalette, NearestIndexKeepsTheFirstBest) {
  // Entries 1 and 3 are equally near to grey 100; the first wins.
  const OsPaletteEntry entries[4] = {{0, 0, 0, 0}, {90, 100, 100, 0}, {255, 255, 255, 0}, {110, 100, 100, 0}};
  uint32_t palette = osCreatePalette(OS_PALETTE_VERSION, 4, entries);
  struct Case {
    uint32_t colorRef, index;
  };
  const Case cases[] = {
      {0x646464, 1},                                  // grey 100
      {0x000000, 0},   {0xFFFFFF, 2}, {0x64646E, 3},  // red 110, green and blue 100: entry 3 exactly
      {0x01646464, 1},                                // the top byte is not part of the colour
  };
  for (const Case& c : cases)
    EXPECT_EQ(osGetNearestPaletteIndex(palette, c.colorRef), c.index) << std::hex << c.colorRef;
  osDeleteObject(palette);
}

}  // namespace
