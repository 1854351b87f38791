// Palette helpers: OS palettes from ColorEntry tables, grey classes,
// nearest colours, mapping tables and colour values.
#include <gtest/gtest.h>

#include <vector>

#include "pntg/heap.h"
#include "pntg/os_hooks.h"
#include "pntg/os_palette.h"
#include "pntg/palette.h"

namespace {

// Tests the palette helpers against small colour tables whose results can be worked out by hand.
// Entries come from rgb, gray and ramp; note that ColorEntry stores blue first, so rgb reorders
// its arguments. Palette turns such a table into an OS palette, and bitmapWith puts its handle
// into a bitmap descriptor for the functions that take bitmaps. Most tests walk a table of named
// cases, so a failure prints the case it came from. Tests that inject heap or OS failures switch
// them off again themselves, as there is no fixture to do it.
ColorEntry rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t reserved = 0) { return {b, g, r, reserved}; }
ColorEntry gray(uint8_t v) { return rgb(v, v, v); }
const ColorEntry kWhite = gray(255);
const ColorEntry kBlack = gray(0);

// The reserved byte is compared too, because it carries the OS palette entry's flags and has to
// survive a round trip.
bool sameEntry(const ColorEntry& a, const ColorEntry& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.reserved == b.reserved;
}

// A palette that is deleted when the test ends.
struct Palette {
  explicit Palette(const std::vector<ColorEntry>& entries)
      : handle(palCreate(entries.data(), static_cast<uint32_t>(entries.size()))) {}
  ~Palette() {
    if (handle) osDeleteObject(handle);
  }
  OsHandle handle;
};

BitmapDesc bitmapWith(int32_t bitsPerPixel, OsHandle palette, int32_t colors) {
  BitmapDesc d{};
  d.bitsPerPixel = bitsPerPixel;
  d.hPalette = palette;
  d.colors = colors;
  // Depths above 8 bits get pixel order 1 and the others 0. Tests of grey levels, order 2, set the
  // field themselves.
  d.pixelOrder = bitsPerPixel > 8 ? 1 : 0;
  return d;
}

// Builds evenly rising greys from 0 to 255: 16 entries step by 17 and 256 entries step by 1. The
// count must be at least 2, since count - 1 is the divisor.
std::vector<ColorEntry> ramp(uint32_t count) {
  std::vector<ColorEntry> entries;
  for (uint32_t i = 0; i < count; ++i) entries.push_back(gray(static_cast<uint8_t>(i * 255 / (count - 1))));
  return entries;
}

TEST(PalCreate, KeepsEntriesAndReservedBytesAsFlags) {
  std::vector<ColorEntry> entries;
  // The channels and the reserved byte follow different formulas, so a swapped field is noticed.
  // Entry 7 becomes red 7, green 248, blue 3 and reserved 7 ^ 0x5A.
  for (int i = 0; i < 256; ++i) entries.push_back(rgb(i, 255 - i, i / 2, static_cast<uint8_t>(i ^ 0x5A)));
  Palette palette(entries);
  ASSERT_NE(palette.handle, 0u);
  EXPECT_EQ(palColorCount(palette.handle), 256);

  OsPaletteEntry os[256];
  ASSERT_EQ(osGetPaletteEntries(palette.handle, 0, 256, os), 256u);
  EXPECT_EQ(os[7].red, 7);
  EXPECT_EQ(os[7].green, 248);
  EXPECT_EQ(os[7].blue, 3);
  EXPECT_EQ(os[7].flags, 7 ^ 0x5A);

  std::vector<ColorEntry> back(256);
  ASSERT_EQ(palGetEntries(palette.handle, 0, 256, back.data()), 256);
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(sameEntry(back[i], entries[i])) << i;
  // A read past the end is cut short: from entry 250 there are six left, 250 to 255. A request for
  // 257 entries, below, is refused outright instead.
  EXPECT_EQ(palGetEntries(palette.handle, 250, 10, back.data()), 6);
  EXPECT_TRUE(sameEntry(back[0], entries[250]));
  EXPECT_EQ(palGetEntries(palette.handle, 0, 257, back.data()), 0);  // more than a palette can hold

  entries.push_back(kBlack);
  EXPECT_EQ(palCreate(entries.data(), 257), 0u);
  EXPECT_EQ(palColorCount(0), 0);
}

TEST(PalDuplicate, CopiesEntriesIntoANewPalette) {
  Palette original({kWhite, rgb(1, 2, 3, 9), kBlack});
  Palette copy({});
  // Storing the new handle in the wrapper gets the duplicate deleted when the test ends.
  copy.handle = palDuplicate(original.handle);
  ASSERT_NE(copy.handle, 0u);
  EXPECT_NE(copy.handle, original.handle);
  ColorEntry entries[3];
  ASSERT_EQ(palGetEntries(copy.handle, 0, 3, entries), 3);
  EXPECT_TRUE(sameEntry(entries[1], rgb(1, 2, 3, 9)));

  EXPECT_EQ(palDuplicate(0), 0u);
  // Duplicating needs a heap allocation as well as an OS palette, so each failure is injected on
  // its own. The heap failure has to be switched off before the OS one is tried, or the second
  // check would prove nothing.
  heapFailNth(1, 1);
  EXPECT_EQ(palDuplicate(original.handle), 0u);
  heapFailNth(0, 0);
  osFailNth(OS_FAIL_PALETTE, 1, 1);
  EXPECT_EQ(palDuplicate(original.handle), 0u);
  osFailReset();
}

TEST(PalGrayRamp, Classes) {
  struct Case {
    const char* name;
    std::vector<ColorEntry> entries;
    int32_t klass;
  };
  // Class 1 is an even ramp rising from black, 2 an even ramp falling from white, 3 other greys,
  // and 0 a table with a colour or no entries. The step is 255 / (count - 1) in whole numbers, so
  // three entries step by 127: 0, 127, 254 is class 1, while 0, 128, 255 is class 3. A single
  // entry is judged by its starting value, hence black is 1 and white is 2.
  const Case cases[] = {
      {"rising 4", {gray(0), gray(85), gray(170), gray(255)}, 1},
      {"falling 4", {gray(255), gray(170), gray(85), gray(0)}, 2},
      {"uneven grey", {gray(0), gray(100), gray(170), gray(255)}, 3},
      {"not grey", {gray(0), rgb(85, 85, 86), gray(170), gray(255)}, 0},
      {"white, black", {kWhite, kBlack}, 2},
      {"black, white", {kBlack, kWhite}, 1},
      {"16 by 17", ramp(16), 1},
      {"256 by 1", ramp(256), 1},
      {"3 by 127", {gray(0), gray(127), gray(254)}, 1},
      {"3 ending white", {gray(0), gray(128), gray(255)}, 3},
      {"3 falling by 127", {gray(255), gray(128), gray(1)}, 2},
      {"one black", {kBlack}, 1},
      {"one white", {kWhite}, 2},
      {"one grey", {gray(100)}, 3},
      {"none", {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(palGrayRamp(c.entries.data(), static_cast<uint32_t>(c.entries.size())), c.klass) << c.name;
  }
}

TEST(BmpGetPalette, Results) {
  Palette palette({kWhite, kBlack});
  ColorEntry out[2];
  EXPECT_EQ(bmpGetPalette(nullptr, 0, 1, out), ERR_INV_BITMAP);
  BitmapDesc one = bitmapWith(1, palette.handle, 2);
  EXPECT_EQ(bmpGetPalette(&one, 0, 2, out), SUCCESS);
  EXPECT_TRUE(sameEntry(out[1], kBlack));
  EXPECT_EQ(bmpGetPalette(&one, 0, 0, out), ERR_INV_PARAM);
  // One entry remains from index 1 but two are asked for. Unlike palGetEntries, which returns the
  // smaller count, this is an error.
  EXPECT_EQ(bmpGetPalette(&one, 1, 2, out), ERR_INV_PARAM);  // short read
  BitmapDesc deep = bitmapWith(16, palette.handle, 2);
  EXPECT_EQ(bmpGetPalette(&deep, 0, 1, out), ERR_INV_PARAM);
  BitmapDesc none = bitmapWith(1, 0, 2);
  EXPECT_EQ(bmpGetPalette(&none, 0, 1, out), ERR_INV_PARAM);
}

TEST(GrayBitRange, Ranges) {
  struct Case {
    int32_t bits, maxBits, low, high;
    int32_t count;
    uint32_t mask;
    int32_t shift;
  };
  const Case cases[] = {
      {8, 8, 0, 7, 8, 0xFF, 0},           {16, 16, 0, 11, 12, 0xFFF, 0}, {16, 8, 0, 15, 8, 0xFF, 8},
      {12, 12, -1, -1, 12, 0xFFF, 0},     {16, 16, 4, -5, 12, 0xFFF, 4}, {8, 8, 3, 3, 1, 1, 3},
      {32, 32, 0, 31, 32, 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    int32_t count = -1, shift = -1;
    uint32_t mask = 0;
    grayBitRange(c.bits, c.maxBits, c.low, c.high, &count, &mask, &shift);
    EXPECT_EQ(count, c.count) << c.bits << " " << c.low << ".." << c.high;
    EXPECT_EQ(mask, c.mask) << c.bits << " " << c.low << ".." << c.high;
    EXPECT_EQ(shift, c.shift) << c.bits << " " << c.low << ".." << c.high;
  }
  uint32_t mask = 0;
  int32_t shift = 0;
  grayBitRange(8, 8, 0, 7, nullptr, &mask, &shift);  // the count may be left out
  EXPECT_EQ(mask, 0xFFu);
}

TEST(BmpIsGray, GrayOrderAndLookupTables) {
  BitmapDesc d{};
  d.pixelOrder = 2;
  d.bitsPerPixel = 4;
  d.grayLowBit = 0;
  d.grayHighBit = 3;
  EXPECT_EQ(bmpIsGray(&d), 1);  // grey levels, no table
  std::vector<ColorEntry> lut = ramp(16);
  d.grayLut = lut.data();
  d.grayLutCount = 16;
  EXPECT_EQ(bmpIsGray(&d), 1);  // table present but not in force
  d.flags = BMP_GRAY_LUT;
  EXPECT_EQ(bmpIsGray(&d), 1);
  // Bits 0 to 3 are significant, giving 16 entries, so the last one counts and a coloured value
  // there makes the table not grey.
  lut[15] = rgb(255, 0, 255);
  EXPECT_EQ(bmpIsGray(&d), 0);

  // Only the first 2^n entries count, n from the significant bits (0..2).
  d.grayHighBit = 2;
  // Bits 0 to 2 give 8 entries, so index 8 lies just outside the range examined and index 7,
  // changed below, just inside. The coloured entry 15 from before is also ignored now.
  lut[8] = rgb(1, 2, 3);
  EXPECT_EQ(bmpIsGray(&d), 1);
  lut[7] = rgb(1, 2, 3);
  EXPECT_EQ(bmpIsGray(&d), 0);

  // A table shorter than 2^n is read only as far as it goes.
  std::vector<ColorEntry> shortLut = {gray(0), gray(80)};
  d.grayLut = shortLut.data();
  d.grayLutCount = 2;
  d.grayHighBit = 3;
  // Four significant bits would call for 16 entries, but grayLutCount stops the scan after the two
  // that exist.
  EXPECT_EQ(bmpIsGray(&d), 1);
}

TEST(BmpIsGray, PalettesOfOtherOrders) {
  Palette whiteBlack({kWhite, kBlack});
  BitmapDesc one = bitmapWith(1, whiteBlack.handle, 2);
  // The result is the ramp class and not a plain yes or no: white before black gives 2.
  EXPECT_EQ(bmpIsGray(&one), 2);
  BitmapDesc deep = bitmapWith(24, whiteBlack.handle, 2);
  // The palette itself is grey, but at 24 bits the pixels do not index it, so it is not
  // considered.
  EXPECT_EQ(bmpIsGray(&deep), 0);
  BitmapDesc noPalette = bitmapWith(8, 0, 256);
  EXPECT_EQ(bmpIsGray(&noPalette), 0);
  BitmapDesc noColors = bitmapWith(1, whiteBlack.handle, 0);
  EXPECT_EQ(bmpIsGray(&noColors), 0);

  // colors above 256 reads 256 entries, never more.
  Palette grays(ramp(256));
  BitmapDesc eight = bitmapWith(8, grays.handle, 300);
  EXPECT_EQ(bmpIsGray(&eight), 1);
  Palette colours({kBlack, rgb(255, 0, 0)});
  BitmapDesc coloured = bitmapWith(1, colours.handle, 2);
  EXPECT_EQ(bmpIsGray(&coloured), 0);
}

TEST(PalNearest, ShortcutsSearchAndTieBreak) {
  struct Case {
    const char* name;
    std::vector<ColorEntry> entries;
    uint32_t r, g, b;
    int32_t index;
  };
  const ColorEntry low = rgb(90, 100, 100);    // class 4 (red below blue)
  const ColorEntry high = rgb(110, 100, 100);  // class 0, as grey 100
  const Case cases[] = {
      {"black, first black", {kBlack, kWhite, kBlack}, 0, 0, 0, 0},
      {"black, last black", {kWhite, kBlack, kBlack}, 0, 0, 0, 2},
      {"black, reserved byte ignored", {rgb(0, 0, 0, 9), kWhite}, 0, 0, 0, 0},
      {"black searched", {kWhite, kBlack, gray(40)}, 0, 0, 0, 1},
      {"white, last white", {kWhite, gray(128), kWhite}, 255, 255, 255, 2},
      {"white, first white", {kWhite, gray(128), kBlack}, 255, 255, 255, 0},
      {"white searched", {kBlack, gray(250), gray(128)}, 255, 255, 255, 1},
      {"tie, later of own class", {low, high}, 100, 100, 100, 1},
      {"tie, earlier of own class", {high, low}, 100, 100, 100, 0},
      {"exact match stops", {gray(7), gray(8), gray(8)}, 8, 8, 8, 1},
      {"nearest", {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)}, 10, 20, 200, 2},
      {"channels above 255 saturate", {gray(0), gray(254)}, 300, 300, 300, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(palNearest(c.entries.data(), static_cast<uint32_t>(c.entries.size()), c.r, c.g, c.b), c.index) << c.name;
  }
  EXPECT_EQ(palNearest(nullptr, 0, 0, 0, 0), -1);  // no entries: nothing is read
}

TEST(PalMapTable, Tables) {
  std::vector<ColorEntry> source = {kBlack, rgb(200, 40, 80), kWhite};
  uint8_t table[256];

  // The fill value shows whether the table was written at all.
  std::fill(std::begin(table), std::end(table), 0xEE);
  EXPECT_EQ(palMapTable(nullptr, 0, nullptr, 0, table), 1);
  EXPECT_EQ(table[0], 0xEE);  // nothing written

  // A result of 1 means that each source index maps to itself, so a caller can leave the pixels as
  // they are. The table is still filled in here, unlike in the call without any entries.
  EXPECT_EQ(palMapTable(source.data(), 3, source.data(), 3, table), 1);
  EXPECT_EQ(table[1], 1);
  std::vector<ColorEntry> longer = {kBlack, rgb(200, 40, 80), kWhite, gray(9)};
  // Extra target entries do no harm, as the first three match the source.
  EXPECT_EQ(palMapTable(source.data(), 3, longer.data(), 4, table), 1);

  EXPECT_EQ(palMapTable(source.data(), 3, nullptr, 0, table), 0);
  EXPECT_EQ(table[0], 0);
  // Without a target palette the table holds grey levels, with green weighted 5, red 2 and blue 1,
  // and 4 added to round. For this colour that is (200 + 400 + 80 + 4) >> 3 = 85.
  EXPECT_EQ(table[1], (5 * 40 + 2 * 200 + 80 + 4) >> 3);
  EXPECT_EQ(table[2], 255);

  std::vector<ColorEntry> twoLevels = {kBlack, kWhite};
  // Without a source palette the 256 indices are taken as grey levels. Level 127 is 127 from black
  // and 128 from white, so it maps to black; 128 is the first to map to white.
  EXPECT_EQ(palMapTable(nullptr, 0, twoLevels.data(), 2, table), 0);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[127], 0);
  EXPECT_EQ(table[128], 1);
  EXPECT_EQ(table[255], 1);

  std::vector<ColorEntry> reversed = {kWhite, kBlack};
  EXPECT_EQ(palMapTable(twoLevels.data(), 2, reversed.data(), 2, table), 0);
  EXPECT_EQ(table[0], 1);
  EXPECT_EQ(table[1], 0);
  // Reserved bytes count in the identity test; the colours still map 1:1.
  std::vector<ColorEntry> flagged = {rgb(0, 0, 0, 1), kWhite};
  EXPECT_EQ(palMapTable(twoLevels.data(), 2, flagged.data(), 2, table), 1);
  // No target entries: index -1 is stored as 255.
  EXPECT_EQ(palMapTable(twoLevels.data(), 2, reversed.data(), 0, table), 0);
  EXPECT_EQ(table[0], 255);
}

TEST(BmpMapColor, ColourValues) {
  Palette sourcePalette({kWhite, kBlack, rgb(255, 0, 0)});
  Palette targetPalette({kBlack, kWhite, rgb(250, 0, 0)});
  BitmapDesc source = bitmapWith(2, sourcePalette.handle, 3);
  BitmapDesc target = bitmapWith(2, targetPalette.handle, 3);
  BitmapDesc deep = bitmapWith(24, 0, 0);
  BitmapDesc grayLevels = bitmapWith(8, 0, 0);
  // With pixel order 2 the descriptor holds grey levels and needs no palette, so a grey colour
  // value can pass through unchanged.
  grayLevels.pixelOrder = 2;
  std::vector<ColorEntry> lut = {kBlack, gray(100), kWhite};

  struct Case {
    const char* name;
    const BitmapDesc* target;
    const BitmapDesc* source;
    uint32_t color, mapped;
  };
  // An index is looked up in the source and the colour found is matched in the target: source 0 is
  // white, which the target has at 1. An index that cannot be looked up counts as black, which the
  // target has at 0. RGB values keep red in the low byte, so source red gives 0x0000FF and
  // 0x0000F0 lands on the target's red 250. Grey values use bits 8 to 15: 0x4000 becomes level
  // 0x40, hence 0x404040, and 0xC000 is level 192, nearer to white.
  const Case cases[] = {
      {"no target", nullptr, &source, 0x12345678, 0x12345678},
      {"index, other colour there", &target, &source, COLOR_INDEX | 0, COLOR_INDEX | 1},
      {"index, red to nearest", &target, &source, COLOR_INDEX | 2, COLOR_INDEX | 2},
      {"index, same colour there", &target, &target, COLOR_INDEX | 1, COLOR_INDEX | 1},
      {"index, only bits 0-7", &target, &source, COLOR_INDEX | 0x100, COLOR_INDEX | 1},
      {"index, no source: black", &target, nullptr, COLOR_INDEX | 1, COLOR_INDEX | 0},
      {"index, missing entry: black", &target, &source, COLOR_INDEX | 9, COLOR_INDEX | 0},
      {"index, deep source: black", &target, &deep, COLOR_INDEX | 1, COLOR_INDEX | 0},
      {"index to deep target", &deep, &source, COLOR_INDEX | 2, 0x0000FF},
      {"index to deep, no source", &deep, nullptr, COLOR_INDEX | 2, 0},
      {"rgb to index", &target, nullptr, 0x0000F0, COLOR_INDEX | 2},
      {"rgb to deep", &deep, nullptr, 0x0000F0, 0x0000F0},
      {"grey to index", &target, nullptr, COLOR_GRAY | 0xC000, COLOR_INDEX | 1},
      {"grey to deep", &deep, nullptr, COLOR_GRAY | 0x4000, 0x404040},
      {"grey, grey order without table", &grayLevels, nullptr, COLOR_GRAY | 0x1234, COLOR_GRAY | 0x1234},
  };
  for (const Case& c : cases) EXPECT_EQ(bmpMapColor(c.target, c.source, c.color), c.mapped) << c.name;

  // Once a table is in force, a grey value is no longer passed through but matched against the
  // table, and the result is an index.
  grayLevels.grayLut = lut.data();
  grayLevels.grayLutCount = 3;
  grayLevels.flags = BMP_GRAY_LUT;
  // Channels from bits 0-7, 8-15 and 16-23 against the table.
  EXPECT_EQ(bmpMapColor(&grayLevels, nullptr, COLOR_GRAY | 0x5A6E64), COLOR_INDEX | 1);
  // Each channel is 240, which is 15 from white and 140 from grey 100, so entry 2 is chosen.
  EXPECT_EQ(bmpMapColor(&grayLevels, nullptr, COLOR_GRAY | 0xF0F0F0), COLOR_INDEX | 2);
  grayLevels.grayLutCount = 0;  // an empty table finds nothing: index 0xFFFF
  EXPECT_EQ(bmpMapColor(&grayLevels, nullptr, COLOR_GRAY | 0xF0F0F0), COLOR_INDEX | 0xFFFF);
}

TEST(BmpCopyColorSettings, CopiesAndMaps) {
  Palette sourcePalette({kWhite, kBlack});
  Palette targetPalette({kBlack, kWhite});
  BitmapDesc source = bitmapWith(1, sourcePalette.handle, 2);
  BitmapDesc target = bitmapWith(1, targetPalette.handle, 2);
  // Source and target carry different bits so that each rule shows. The source's BMP_HOST_40
  // replaces the target's BMP_HOST_80, while BMP_ALLOCATED and BMP_HOST_200 are not taken over and
  // the target keeps its own BMP_MEMORY.
  source.flags = BMP_HOST_40 | BMP_ALLOCATED | BMP_HOST_200;
  target.flags = BMP_HOST_80 | BMP_MEMORY;
  source.colorOption1 = 11;
  source.colorOption2 = 12;
  source.colorOption3 = 13;
  source.colorOption4 = 14;
  source.colorValue1 = COLOR_INDEX | 0;  // white
  source.colorValue2 = 0x000000;         // black RGB

  EXPECT_EQ(bmpCopyColorSettings(&target, &source), SUCCESS);
  EXPECT_EQ(target.flags, static_cast<uint32_t>(BMP_HOST_40 | BMP_MEMORY));
  EXPECT_EQ(target.colorOption1, 11);
  EXPECT_EQ(target.colorOption2, 12);
  EXPECT_EQ(target.colorOption3, 13);
  EXPECT_EQ(target.colorOption4, 14);
  // Colour values are translated, not copied: white is index 0 in the source and 1 in the target.
  // The RGB black below turns into index 0, because the target uses a palette.
  EXPECT_EQ(target.colorValue1, COLOR_INDEX | 1);
  EXPECT_EQ(target.colorValue2, COLOR_INDEX | 0);

  // A null bitmap on either side gives ERR_INV_PARAM, whereas bmpGetPalette answers ERR_INV_BITMAP
  // for one.
  EXPECT_EQ(bmpCopyColorSettings(nullptr, &source), ERR_INV_PARAM);
  EXPECT_EQ(bmpCopyColorSettings(&target, nullptr), ERR_INV_PARAM);
}

}  // namespace
