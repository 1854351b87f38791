// The dither state: creation and its failures, the palette kinds, the
// methods' known rows, every source format, and error diffusion against a
// plain whole-image model over several rows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "pntg/convert.h"
#include "pntg/dither.h"
#include "pntg/heap.h"
#include "pntg/os_palette.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Describes a single row without storage, since the dither code is fed source bytes directly.
// Everything not set here is zero, including ditherState, palette handle and grey table; tests
// that need a grey window replace the two -1 values.
BitmapDesc makeDesc(int32_t width, int32_t bits, int32_t order, int32_t method) {
  BitmapDesc d;
  std::memset(&d, 0, sizeof d);
  d.width = width;
  d.height = 1;
  d.bitsPerPixel = bits;
  d.pixelOrder = order;
  d.ditherMethod = method;
  d.grayLowBit = -1;
  d.grayHighBit = -1;
  return d;
}

// A dither state released with the test.
struct State {
  // Must stay declared before status: members are initialised in declaration order, and the
  // initialiser of status passes the address of desc to ditherCreate.
  BitmapDesc desc;
  int32_t status;
  State(const BitmapDesc& d, const ColorEntry* palette, int32_t count, int32_t bits, int32_t* cache = nullptr)
      : desc(d), status(ditherCreate(&desc, palette, count, bits, cache)) {}
  // Also runs when creation failed, where ditherState is still null and ditherFree accepts it. A
  // copied State would free the same dither state twice, so build each one in place.
  ~State() { ditherFree(&desc); }
  // Usable only when status is SUCCESS, because otherwise there is no state behind the pointer.
  DitherState& s() { return *static_cast<DitherState*>(desc.ditherState); }
  // One row of 8-bit indexes (paletteBits 8 unless told otherwise).
  Bytes row(const Bytes& source) {
    // The buffer starts zeroed with four spare bytes and is trimmed to the width before it is
    // returned. Each call also advances the dither state, so for ordered and diffusion methods the
    // order of calls affects the result.
    Bytes out(size_t(desc.width) + 4, 0);
    EXPECT_EQ(ditherRow(&desc, source.data(), out.data()), SUCCESS);
    out.resize(size_t(desc.width));
    return out;
  }
};

// With pixelOrder 0 the first byte of a pixel is red, whereas a ColorEntry lists blue first.
Bytes uniform24(int32_t width, uint8_t r, uint8_t g, uint8_t b) {
  Bytes row(3 * size_t(width));
  for (size_t i = 0; i < row.size(); i += 3) row[i] = r, row[i + 1] = g, row[i + 2] = b;
  return row;
}

TEST(DitherCreate, RefusesBadArgumentsAndLeavesTheStateAsItWas) {
  // Each case spoils one argument and keeps the others valid, so a missing check cannot hide
  // behind another one.
  struct Bad {
    const char* name;
    int32_t bits, width, method, count, paletteBits;
  } cases[] = {
      {"depth 10", 10, 8, 1, 2, 1},      {"depth 0", 0, 8, 1, 2, 1},        {"method 9", 24, 8, 9, 2, 1},
      {"method -1", 24, 8, -1, 2, 1},    {"no colours", 24, 8, 1, 0, 1},    {"257 colours", 24, 8, 1, 257, 8},
      {"paletteBits 0", 24, 8, 1, 2, 0}, {"paletteBits 9", 24, 8, 1, 2, 9}, {"width 0", 24, 0, 1, 2, 1},
      {"width -5", 24, -5, 0, 2, 1},
  };
  int sentinel = 0;
  for (const Bad& c : cases) {
    BitmapDesc d = makeDesc(c.width, c.bits, 1, c.method);
    d.ditherState = &sentinel;
    // An unchanged count shows that the arguments are refused before anything is allocated.
    const uint32_t before = heapAllocationCount();
    EXPECT_EQ(ditherCreate(&d, nullptr, c.count, c.paletteBits, nullptr), ERR_INV_PARAM) << c.name;
    EXPECT_EQ(d.ditherState, &sentinel) << c.name;
    EXPECT_EQ(heapAllocationCount(), before) << c.name;
  }
  EXPECT_EQ(ditherCreate(nullptr, nullptr, 2, 1, nullptr), ERR_INV_PARAM);

  // Grey windows that would leave no significant bit, or a lookup table too short for its window.
  BitmapDesc gray = makeDesc(8, 16, 2, 1);
  // The low bit lies above the high bit, so the window is empty.
  gray.grayLowBit = 10, gray.grayHighBit = 3;
  EXPECT_EQ(ditherCreate(&gray, nullptr, 2, 1, nullptr), ERR_INV_PARAM);
  // A 16-bit pixel has bits 0 to 15, so bit 16 is outside it.
  gray.grayLowBit = 0, gray.grayHighBit = 16;
  EXPECT_EQ(ditherCreate(&gray, nullptr, 2, 1, nullptr), ERR_INV_PARAM);
  std::vector<ColorEntry> lut(100);
  // Bits 0 to 7 give 256 possible values, more than the 100 entries of the table.
  gray.grayLowBit = 0, gray.grayHighBit = 7, gray.grayLut = lut.data(), gray.grayLutCount = 100;
  gray.flags = BMP_GRAY_LUT;
  EXPECT_EQ(ditherCreate(&gray, nullptr, 2, 1, nullptr), ERR_INV_PARAM);
  EXPECT_EQ(gray.ditherState, nullptr);
}

TEST(DitherCreate, EveryAllocationFailureReleasesEverything) {
  // Stevenson-Arce: state, private cache, and three lines of three channels.
  std::vector<ColorEntry> palette = {{10, 20, 30, 0}, {200, 100, 50, 0}, {0, 0, 0, 0}};
  BitmapDesc probe = makeDesc(40, 24, 1, DITHER_STEVENSON);
  const uint32_t before = heapAllocationCount();
  ASSERT_EQ(ditherCreate(&probe, palette.data(), 3, 2, nullptr), SUCCESS);
  // Counting a successful run first tells the loop below how many failure points there are: one
  // state, one cache and 3 * 3 error lines make 11.
  const uint32_t allocations = heapAllocationCount() - before;
  ditherFree(&probe);
  EXPECT_EQ(allocations, 11u);
  int sentinel = 0;
  for (uint32_t nth = 1; nth <= allocations; ++nth) {
    BitmapDesc d = makeDesc(40, 24, 1, DITHER_STEVENSON);
    // The sentinel must survive a failure at any point, so ditherCreate may store its pointer only
    // once every allocation has succeeded.
    d.ditherState = &sentinel;
    heapFailNth(int32_t(nth), 1);
    EXPECT_EQ(ditherCreate(&d, palette.data(), 3, 2, nullptr), ERR_NOMEM) << "allocation " << nth;
    heapFailNth(0, 0);
    EXPECT_EQ(d.ditherState, &sentinel);
  }
  // (AddressSanitizer's leak check sees anything left behind.)
}

TEST(DitherFree, ClearsTheStateAndKeepsACallersCache) {
  // A cell is addressed by the top five bits of red, green and blue, so white (255 >> 3 = 31 in
  // each) lands in cell 32767. Since the last check finds 16 for entry 15, a cell holds the index
  // plus one.
  std::vector<int32_t> cache(DITHER_CACHE_CELLS, 0);
  BitmapDesc d = makeDesc(4, 24, 1, DITHER_FLOYD);
  ASSERT_EQ(ditherCreate(&d, nullptr, 16, 4, cache.data()), SUCCESS);
  // Passing a cache changes the kind: the same absent palette of 16 colours without one is
  // PALETTE_DEFAULT4.
  EXPECT_EQ(static_cast<DitherState*>(d.ditherState)->paletteKind, PALETTE_CALLER_CACHE);
  EXPECT_EQ(ditherFree(&d), SUCCESS);
  EXPECT_EQ(d.ditherState, nullptr);
  // Freeing twice is allowed, because the first call has cleared the pointer.
  EXPECT_EQ(ditherFree(&d), SUCCESS);
  // The 4-bit default was seeded into the caller's cache: white's cell names entry 15.
  EXPECT_EQ(cache[31 * 1024 + 31 * 32 + 31], 16);
}

TEST(DitherRow, RefusesMissingArguments) {
  State st(makeDesc(4, 24, 1, DITHER_NONE), nullptr, 2, 1);
  Bytes in(12), out(4);
  EXPECT_EQ(ditherRow(nullptr, in.data(), out.data()), ERR_INV_PARAM);
  EXPECT_EQ(ditherRow(&st.desc, nullptr, out.data()), ERR_INV_PARAM);
  EXPECT_EQ(ditherRow(&st.desc, in.data(), nullptr), ERR_INV_PARAM);
  // The arguments are all present here, but no dither state was ever created for this descriptor.
  BitmapDesc bare = makeDesc(4, 24, 1, DITHER_NONE);
  EXPECT_EQ(ditherRow(&bare, in.data(), out.data()), ERR_INV_PARAM);
}

TEST(PaletteKinds, BuiltInPalettesAreRecognisedOnlyWhenWhole) {
  // Matches the 8-bit default entry for entry as far as it goes, so only its length tells it
  // apart.
  std::vector<ColorEntry> partial(defaultPalette(8), defaultPalette(8) + 200);
  struct Kind {
    const char* name;
    const ColorEntry* palette;
    int32_t count, want;
  } cases[] = {
      {"absent, 2", nullptr, 2, PALETTE_DEFAULT1},
      {"absent, 16", nullptr, 16, PALETTE_DEFAULT4},
      {"absent, 256", nullptr, 256, PALETTE_DEFAULT8},
      {"1-bit default", defaultPalette(1), 2, PALETTE_DEFAULT1},
      {"6-bit default", defaultPalette(6), 64, PALETTE_DEFAULT6},
      {"colour cube", colorCube(), 256, PALETTE_COLOR_CUBE},
      {"200 entries like the 8-bit default", partial.data(), 200, PALETTE_SEARCH},
      {"one entry", nullptr, 1, PALETTE_SEARCH},
      {"absent, 5", nullptr, 5, PALETTE_SEARCH},
  };
  for (const Kind& c : cases) {
    State st(makeDesc(4, 24, 1, DITHER_NONE), c.palette, c.count, 8);
    ASSERT_EQ(st.status, SUCCESS) << c.name;
    EXPECT_EQ(st.s().paletteKind, c.want) << c.name;
  }
  // A searched short palette never gets an index it does not have.
  State st(makeDesc(4, 24, 1, DITHER_NONE), partial.data(), 200, 8);
  // The 8-bit default's formula gives white index 7 * 32 + 7 * 4 + 3 = 255, which would lie
  // outside these 200 entries.
  for (uint8_t v : st.row(uniform24(4, 255, 255, 255))) EXPECT_LT(v, 200);
  // With paletteBits 1 the four pixels share the top half of the first byte. Index 0 is the only
  // one possible, so every byte stays zero, even though white leaves an error to diffuse.
  State one(makeDesc(4, 24, 1, DITHER_FLOYD), nullptr, 1, 1);
  EXPECT_EQ(one.row(uniform24(4, 255, 255, 255)), Bytes(4, 0));
}

TEST(DitherRow, GrayRowOnTheOneBitDefault) {
  const Bytes gray = uniform24(8, 128, 128, 128);
  State none(makeDesc(8, 24, 1, DITHER_NONE), defaultPalette(1), 2, 1);
  Bytes out(1, 0);
  // Grey 128 has luminance 128, which is just enough for white, so without diffusion all eight
  // bits are set.
  ASSERT_EQ(ditherRow(&none.desc, gray.data(), out.data()), SUCCESS);
  EXPECT_EQ(out[0], 0xFF);
  State floyd(makeDesc(8, 24, 1, DITHER_FLOYD), defaultPalette(1), 2, 1);
  // The first pixel becomes white and leaves 128 - 255 = -127, of which 7/16 is -55 after
  // truncation toward zero. The next pixel is then 73, becomes black and passes on 73 * 7 / 16 =
  // 31, and so the row alternates.
  ASSERT_EQ(ditherRow(&floyd.desc, gray.data(), out.data()), SUCCESS);
  EXPECT_EQ(out[0], 0xAA);  // 1, 0, 1, 0, ...: incoming errors -55, +31, -42, +37
}

TEST(DitherRow, SixteenColourDefaultGetsOnlyBlackAndTheBrights) {
  std::mt19937 rng(7);
  Bytes row(3 * 64);
  for (int32_t method = 0; method < DITHER_METHOD_COUNT; ++method) {
    State st(makeDesc(64, 24, 1, method), defaultPalette(4), 16, 8);
    // Several rows per state let diffused errors build up and move the ordered method through
    // different matrix rows.
    for (int r = 0; r < 6; ++r) {
      for (auto& v : row) v = uint8_t(rng());
      for (uint8_t index : st.row(row)) {
        // The rule adds 8 to a nonzero sum of the three channel bits, 1 to 7, so indexes 1 to 8
        // cannot occur.
        EXPECT_TRUE(index == 0 || (index >= 9 && index <= 15)) << "method " << method << " index " << int(index);
      }
    }
  }
}

TEST(DitherRow, OrderedMatrixRowFollowsTheCallCount) {
  // Threshold rows 0..7 of the ordered matrix against a grey of 100:
  // index 1 where the threshold is below 100.
  const uint8_t m[8][8] = {{0, 128, 32, 160, 8, 136, 40, 168},   {192, 64, 224, 96, 200, 72, 232, 104},
                           {48, 176, 16, 144, 56, 184, 24, 152}, {236, 112, 208, 80, 244, 120, 216, 88},
                           {12, 140, 44, 172, 4, 132, 36, 164},  {204, 76, 232, 108, 196, 68, 228, 100},
                           {60, 188, 28, 156, 52, 180, 20, 148}, {248, 124, 220, 92, 240, 116, 212, 84}};
  State st(makeDesc(8, 24, 1, DITHER_ORDERED), nullptr, 2, 8);
  // Seventeen calls pass the wrap from matrix row 7 back to row 0 twice, at calls 8 and 16.
  for (int call = 0; call < 17; ++call) {
    Bytes want(8);
    // The comparison is strict: the threshold of exactly 100 at the end of row 5 gives index 0.
    for (int x = 0; x < 8; ++x) want[x] = m[call % 8][x] < 100;
    EXPECT_EQ(st.row(uniform24(8, 100, 100, 100)), want) << "call " << call;
  }
}

TEST(DitherRow, FlaggedEntriesAreNeverChosenAndAllFlaggedMeansAll) {
  // The low two bits of reserved exclude an entry. Entry 0 would match pure red exactly but is
  // flagged, so entry 1 has to win, and the result must be its palette index 1, not its position 0
  // among the candidates.
  const std::vector<ColorEntry> some = {{0, 0, 255, 1}, {0, 0, 200, 0}, {255, 255, 255, 2}};
  State st(makeDesc(3, 24, 0, DITHER_NONE), some.data(), 3, 8);
  EXPECT_EQ(st.s().candidateCount, 1);
  EXPECT_EQ(st.row(uniform24(3, 255, 0, 0)), Bytes(3, 1));
  // With every entry flagged there would be nothing to choose from, so the flags are ignored and
  // pure green finds its exact match at index 1.
  const std::vector<ColorEntry> all = {{0, 0, 255, 1}, {0, 255, 0, 2}, {255, 255, 255, 3}};
  State flagged(makeDesc(3, 24, 0, DITHER_FLOYD), all.data(), 3, 8);
  EXPECT_EQ(flagged.row(uniform24(3, 0, 255, 0)), Bytes(3, 1));
}

TEST(DitherRow, IndexesAreMaskedToTheirFields) {
  // The 256-colour default writes index 255 for white; at 3 bits per index
  // only the field changes, and the bits after the row are kept.
  State st(makeDesc(3, 24, 1, DITHER_NONE), nullptr, 256, 3);
  // Three indexes of 3 bits take nine bits: the whole first byte and the top bit of the second.
  // Index 255 is cut to 7, so all nine are ones.
  Bytes out = {0x00, 0x00};
  const Bytes white = uniform24(3, 255, 255, 255);
  ASSERT_EQ(ditherRow(&st.desc, white.data(), out.data()), SUCCESS);
  EXPECT_EQ(out, (Bytes{0xFF, 0x80}));
  // 0x55 has its top bit clear; setting just that bit gives 0xD5 and shows that the seven bits
  // after the row survive.
  out = {0x00, 0x55};
  ASSERT_EQ(ditherRow(&st.desc, white.data(), out.data()), SUCCESS);
  EXPECT_EQ(out, (Bytes{0xFF, 0xD5}));
}

TEST(DitherRow, StaleCellsOfACallersCacheAreSearchedAgain) {
  // 9999 names no entry of a two-colour palette, so a cell taken at its word would lead past the
  // candidates.
  std::vector<int32_t> cache(DITHER_CACHE_CELLS, 9999);
  const std::vector<ColorEntry> palette = {{0, 0, 0, 0}, {0, 0, 250, 0}};
  State st(makeDesc(2, 24, 0, DITHER_NONE), palette.data(), 2, 8, cache.data());
  EXPECT_EQ(st.row(uniform24(2, 255, 0, 0)), Bytes(2, 1));
}

// Every source format read by the state: the pixels converted to 24 bits by
// cvtRow and mapped by the 8-bit default's formula must give the same
// indexes as the state does directly (DITHER_NONE, 8-bit default).
TEST(DitherRow, ReadsEverySourceFormat) {
  std::mt19937 rng(99);
  std::vector<ColorEntry> palette(256), lut(65536);
  for (auto& e : palette) e = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
  for (auto& e : lut) e = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
  struct Format {
    int32_t bits, order;
    bool lut;
  } formats[] = {{1, 0, false},  {2, 0, false},  {4, 0, false},  {5, 0, false},  {8, 0, false},
                 {12, 2, false}, {16, 2, false}, {16, 2, true},  {16, 0, false}, {16, 1, false},
                 {24, 0, false}, {24, 1, false}, {32, 1, false}, {48, 0, false}, {64, 1, false}};
  // A width of 37 is odd and not a multiple of 8, so the 1-, 2- and 4-bit formats all end inside a
  // byte.
  const int32_t width = 37;
  for (const Format& f : formats) {
    BitmapDesc d = makeDesc(width, f.bits, f.order, DITHER_NONE);
    if (f.bits <= 8) {
      d.hPalette = palCreate(palette.data(), 1u << f.bits);
      d.colors = 1000;  // more than a palette holds: at most 256 entries are read
    }
    if (f.lut) d.grayLut = lut.data(), d.grayLutCount = 65536, d.flags = BMP_GRAY_LUT;
    // Eight bytes per pixel is what the widest format, 64 bits, needs; narrower formats read only
    // the front of the buffer.
    Bytes source(size_t(width) * 8 + 8);
    for (auto& v : source) v = uint8_t(rng());
    State st(d, nullptr, 256, 8);
    ASSERT_EQ(st.status, SUCCESS) << f.bits;
    const Bytes have = st.row(source);

    // cvtRow converts in place, so it works on a copy.
    Bytes rgb = source;
    rgb.resize(size_t(width) * 8 + 8);
    // Palette formats look colours up in the palette, the 16-bit grey case with a table uses that
    // table, and the remaining formats carry their colour or grey level in the pixel.
    const ColorEntry* colors = f.bits <= 8 ? palette.data() : f.lut ? lut.data() : nullptr;
    ASSERT_EQ(cvtRow(rgb.data(), width, f.bits, 24, f.order, 0, colors, nullptr, 0, -1, -1), SUCCESS);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t r = rgb[3 * x], g = rgb[3 * x + 1], b = rgb[3 * x + 2];
      // Packs three bits of red, three of green and two of blue: (200, 100, 50) gives 6 * 32 + 3 *
      // 4 + 0 = 204.
      EXPECT_EQ(have[x], (r >> 5) * 32 + (g >> 5) * 4 + (b >> 6))
          << "bits " << f.bits << " order " << f.order << " x " << x;
    }
    if (d.hPalette) osDeleteObject(d.hPalette);
  }
}

// The plain model of error diffusion: the whole image's error sums in one
// array, every pixel's error added to its receivers straight away.
struct Weight {
  // The receiver's offset in rows and columns from the current pixel, and its share in units of 1
  // / divisor. A receiver lies later on the same row or on a row below, so it has not been
  // quantised yet.
  int dy, dx, w;
};
struct Method {
  int divisor;
  std::vector<Weight> weights;
};
// In each entry the weights add up to the divisor, so the whole error is handed on wherever all
// receivers lie inside the image. The comparison test loops over this map, so a method added here
// is tested as well.
const std::map<int, Method> kMethods = {
    {DITHER_FLOYD, {16, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}}},
    {DITHER_STUCKI,
     {42,
      {{0, 1, 8},
       {0, 2, 4},
       {1, -2, 2},
       {1, -1, 4},
       {1, 0, 8},
       {1, 1, 4},
       {1, 2, 2},
       {2, -2, 1},
       {2, -1, 2},
       {2, 0, 4},
       {2, 1, 2},
       {2, 2, 1}}}},
    {DITHER_BURKES, {32, {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}}},
    {DITHER_SIERRA,
     {32,
      {{0, 1, 5},
       {0, 2, 3},
       {1, -2, 2},
       {1, -1, 4},
       {1, 0, 5},
       {1, 1, 4},
       {1, 2, 2},
       {2, -1, 2},
       {2, 0, 3},
       {2, 1, 2}}}},
    {DITHER_STEVENSON,
     {200,
      {{0, 2, 32},
       {1, -3, 12},
       {1, -1, 26},
       {1, 1, 30},
       {1, 3, 16},
       {2, -2, 12},
       {2, 0, 26},
       {2, 2, 12},
       {3, -3, 5},
       {3, -1, 12},
       {3, 1, 12},
       {3, 3, 5}}}},
    {DITHER_JARVIS,
     {48,
      {{0, 1, 7},
       {0, 2, 5},
       {1, -2, 3},
       {1, -1, 5},
       {1, 0, 7},
       {1, 1, 5},
       {1, 2, 3},
       {2, -2, 1},
       {2, -1, 3},
       {2, 0, 5},
       {2, 1, 3},
       {2, 2, 1}}}},
};

// Index rule of the model: a searched palette through a seeded 5-bit cache.
struct SearchModel {
  // In this list reserved no longer holds flags but the entry's index in the original palette,
  // which is why index() returns it.
  std::vector<ColorEntry> candidates;
  std::map<uint32_t, int32_t> cells;
  // Needs at least one unflagged entry if index() is to be called, because an all-flagged palette
  // leaves no candidates here.
  explicit SearchModel(const std::vector<ColorEntry>& palette) {
    for (size_t i = 0; i < palette.size(); ++i) {
      if (!(palette[i].reserved & 3))
        candidates.push_back({palette[i].blue, palette[i].green, palette[i].red, uint8_t(i)});
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
      // emplace keeps an existing cell, so of two candidates in the same cell the earlier one
      // wins. Red 200, green 100 and blue 50 go to 25 * 1024 + 12 * 32 + 6 = 25990.
      cells.emplace((candidates[i].red >> 3) << 10 | (candidates[i].green >> 3) << 5 | candidates[i].blue >> 3,
                    int32_t(i));
    }
  }
  // A colour in a seeded cell gets that cell's candidate even if another is closer. On a miss the
  // search uses the cell's lowest corner, not the colour itself, so the answer does not depend on
  // which pixel reached the cell first.
  uint32_t index(uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t cell = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    auto it = cells.find(cell);
    if (it == cells.end()) {
      it = cells.emplace(cell, palNearest(candidates.data(), uint32_t(candidates.size()), r & 0xF8, g & 0xF8, b & 0xF8))
               .first;
    }
    return candidates[size_t(it->second)].reserved;
  }
};

// The index rules of the built-in palettes the model knows, by palette size:
// 2 black/white, 4 greys, 8 cube corners, 16 standard colours.
uint32_t builtInRule(size_t colors, int32_t r, int32_t g, int32_t b) {
  // The weights 5, 2 and 1 add up to 8 and the 4 rounds, so white gives 2044 >> 3 = 255 and the
  // result stays within 0..255.
  const int32_t lum = (5 * g + 2 * r + b + 4) >> 3;
  switch (colors) {
    case 2: return lum >= 128;
    // Four bands of 64 levels, so luminance 128 gives index 2.
    case 4: return uint32_t(lum >> 6);
    case 8: return uint32_t((r >> 7) * 4 + (g >> 7) * 2 + (b >> 7));
    default: {
      // Here red is the lowest bit and blue the highest, the reverse of the cube rule above: (200,
      // 100, 50) gives sum 1 and index 9.
      const int32_t sum = (r >> 7) + 2 * (g >> 7) + 4 * (b >> 7);
      return uint32_t(sum ? sum + 8 : 0);
    }
  }
}

std::vector<Bytes> modelDiffusion(int method, const std::vector<Bytes>& rows, int32_t width,
                                  const std::vector<ColorEntry>& palette, bool builtIn) {
  const Method& m = kMethods.at(method);
  SearchModel search(palette);
  // Holds weighted errors before division, one red, green and blue sum per pixel of the whole
  // image.
  std::vector<std::array<int32_t, 3>> sums(rows.size() * size_t(width), {0, 0, 0});
  std::vector<Bytes> out;
  for (size_t y = 0; y < rows.size(); ++y) {
    Bytes indexes;
    for (int32_t x = 0; x < width; ++x) {
      int32_t v[3];
      for (int c = 0; c < 3; ++c) {
        // Dividing the finished sum matters: shares of 14 and 10 over 16 would each truncate to 0,
        // but together they give 1. Clamping comes before the index and the error are worked out,
        // so an excess beyond 0..255 is dropped rather than passed on.
        v[c] = std::clamp(rows[y][3 * x + c] + sums[y * width + x][c] / m.divisor, 0, 255);
      }
      const uint32_t index = builtIn ? builtInRule(palette.size(), v[0], v[1], v[2]) : search.index(v[0], v[1], v[2]);
      indexes.push_back(uint8_t(index));
      const int32_t e[3] = {v[0] - palette[index].red, v[1] - palette[index].green, v[2] - palette[index].blue};
      for (const Weight& w : m.weights) {
        // Signed 64-bit values let a column left of the image come out negative and be caught by
        // the test below.
        const int64_t ty = int64_t(y) + w.dy, tx = x + w.dx;
        // Shares that fall outside the image are lost; the remaining receivers do not get more to
        // make up for it.
        if (ty >= int64_t(rows.size()) || tx < 0 || tx >= width) continue;
        for (int c = 0; c < 3; ++c) sums[size_t(ty) * width + size_t(tx)][c] += w.w * e[c];
      }
    }
    out.push_back(indexes);
  }
  return out;
}

TEST(DitherRow, ErrorDiffusionMatchesTheWholeImageModel) {
  std::mt19937 rng(5150);
  const int32_t width = 300;  // more than one chunk of the row loop
  std::vector<ColorEntry> searched(12), grays(5), ramp(256);
  for (auto& e : searched) e = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
  searched[3].reserved = 2;  // never chosen
  for (size_t i = 0; i < grays.size(); ++i) grays[i] = {uint8_t(60 * i), uint8_t(60 * i), uint8_t(60 * i), 0};
  for (int i = 0; i < 256; ++i) ramp[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  // Copies a default into a vector of 1 << bits entries, so that the model and ditherCreate
  // receive the same table and size.
  auto defaults = [](int bits) {
    return std::vector<ColorEntry>(defaultPalette(bits), defaultPalette(bits) + (1 << bits));
  };
  const std::vector<ColorEntry> oneBit = defaults(1), twoBit = defaults(2), threeBit = defaults(3),
                                fourBit = defaults(4);
  // In this palette index i is grey level i, so an 8-bit source pixel equals the grey value the
  // model sees. All grey variants borrow the one handle, which is therefore deleted only after the
  // loops.
  const OsHandle rampHandle = palCreate(ramp.data(), 256);
  struct Variant {
    const char* name;
    // A reference, so the vectors above must outlive the table of variants.
    const std::vector<ColorEntry>& palette;
    bool builtIn, graySource;
    int32_t kind;
  } variants[] = {{"colour to the 1-bit default", oneBit, true, false, PALETTE_DEFAULT1},
                  {"colour to the 3-bit default", threeBit, true, false, PALETTE_DEFAULT3},
                  {"colour to the 4-bit default", fourBit, true, false, PALETTE_DEFAULT4},
                  {"colour to a searched palette", searched, false, false, PALETTE_SEARCH},
                  {"grey to the 1-bit default", oneBit, true, true, PALETTE_DEFAULT1},
                  {"grey to the 2-bit default", twoBit, true, true, PALETTE_DEFAULT2},
                  {"grey to searched greys", grays, false, true, PALETTE_SEARCH}};
  for (const auto& [method, weights] : kMethods) {
    for (const Variant& v : variants) {
      std::vector<Bytes> rows(9, Bytes(3 * width)), pixels(9, Bytes(width));
      for (size_t y = 0; y < rows.size(); ++y) {
        // Saturated rows drive the sums past 0..255, so clamping is exercised.
        for (auto& b : rows[y]) b = y % 3 == 0 ? uint8_t(rng() % 2 ? 255 : 0) : uint8_t(rng());
        // The first byte of each triple becomes both the 8-bit pixel and the grey in all three
        // channels of the model's row, so both sides start from the same image.
        if (v.graySource) {
          for (int32_t x = 0; x < width; ++x) {
            pixels[y][x] = rows[y][3 * x];
            rows[y][3 * x + 1] = rows[y][3 * x + 2] = rows[y][3 * x];
          }
        }
      }
      const std::vector<Bytes> want = modelDiffusion(method, rows, width, v.palette, v.builtIn);
      BitmapDesc d = makeDesc(width, v.graySource ? 8 : 24, 0, method);
      if (v.graySource) d.hPalette = rampHandle, d.colors = 256;
      // One state handles all nine rows in order, because the errors for the rows below live in
      // it; a new state per row would lose them.
      State st(d, v.palette.data(), int32_t(v.palette.size()), 8);
      ASSERT_EQ(st.s().paletteKind, v.kind) << v.name;
      for (size_t y = 0; y < rows.size(); ++y) {
        // Stops at the first wrong row, since its errors would carry into the rows after it and
        // make their differences meaningless.
        ASSERT_EQ(st.row(v.graySource ? pixels[y] : rows[y]), want[y])
            << "method " << method << ", " << v.name << ", row " << y;
      }
    }
  }
  osDeleteObject(rampHandle);
}

}  // namespace
