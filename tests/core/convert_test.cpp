// Row conversion: the built-in palettes, the cases that pin the rules down,
// and every pair of depths and orders against the plain model in
// convert_model.h on random rows and palettes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/convert_model.h"
#include "pntg/convert.h"
#include "pntg/dither.h"

namespace {

// Runs cvtRow on fixed rows with known results, on a few special palettes, and on a random sweep
// in which model::convert and cvtRow each get a copy of the same row and must agree on acceptance
// and on every byte. kDepths holds exactly the depth codes that model::isDepth accepts, so
// refusals of unknown depths are covered by the fixed rows alone. Conversion happens in place, so
// each buffer must hold the wider of source and result.
constexpr int32_t kDepths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64};

using Bytes = std::vector<uint8_t>;

std::string hex(const Bytes& b) {
  std::string s;
  // Two digits, a space and the terminator fill the four bytes.
  char buf[4];
  for (uint8_t v : b) {
    std::snprintf(buf, sizeof buf, "%02x ", v);
    s += buf;
  }
  return s;
}

// cvtRow on a copy of `row` with the model's argument record.
int32_t run(const model::Call& c, Bytes& row) {
  return cvtRow(row.data(), c.count, c.srcBits, c.dstBits, c.srcOrder, c.dstOrder, c.srcColors, c.dstColors, c.flags,
                c.lowBit, c.highBit);
}

TEST(DefaultPalettes, MatchTheirDescriptions) {
  for (int32_t bits = 1; bits <= 8; ++bits) {
    const std::vector<ColorEntry> want = model::defaultColors(bits);
    ASSERT_NE(defaultPalette(bits), nullptr);
    // Four bytes per entry are compared, so the reserved byte has to match as well.
    EXPECT_EQ(std::memcmp(defaultPalette(bits), want.data(), 4 * want.size()), 0) << "bits " << bits;
  }
  EXPECT_EQ(defaultPalette(0), nullptr);
  EXPECT_EQ(defaultPalette(9), nullptr);
  const ColorEntry* cube = colorCube();
  for (int i = 0; i < 256; ++i) {
    // The first 216 entries step each channel by 51, with blue changing fastest; the other 40 are
    // black. Entry 100 has 100 / 36 = 2, 16 % 6 = 4 and 100 % 6 = 4, which gives 102, 204, 204.
    const int r = i < 216 ? 51 * (i / 36) : 0, g = i < 216 ? 51 * (i / 6 % 6) : 0, b = i < 216 ? 51 * (i % 6) : 0;
    ASSERT_TRUE(cube[i].red == r && cube[i].green == g && cube[i].blue == b && cube[i].reserved == 0) << "entry " << i;
  }
}

// The whole vector is compared, so want also lists the bytes after a shorter result, which must
// keep their input values. One 16-bit grey pixel CD AB turned into GRAY8 therefore reads AB AB.
struct Case {
  const char* name;
  int32_t count, srcBits, dstBits, srcOrder, dstOrder;
  uint32_t flags;
  int32_t lowBit, highBit;
  Bytes in, want;  // want empty: rejected, row untouched
};

TEST(CvtRow, RulesOnKnownRows) {
  // In the 12-bit row, 4095 is 0xFFF and 2055 is 0x807, packed as FF 7F 80. In the 10-bit window
  // row, 0x3FF keeps its top eight bits, giving 0xFF, and the second byte stays 03.
  const Case cases[] = {
      {"24 order 1 to order 0 exchanges bytes 0 and 2",
       2,
       24,
       24,
       1,
       0,
       0,
       -1,
       -1,
       {1, 2, 3, 4, 5, 6},
       {3, 2, 1, 6, 5, 4}},
      {"32 to 32 in the other order keeps the fourth byte", 1, 32, 32, 0, 1, 0, -1, -1, {1, 2, 3, 9}, {3, 2, 1, 9}},
      {"24-bit white to 48 bits is 65535 in each channel",
       1,
       24,
       48,
       0,
       0,
       0,
       -1,
       -1,
       {255, 255, 255, 0, 0, 0},
       {255, 255, 255, 255, 255, 255}},
      {"RGB555 channels 31 and 16 widen to 255 and 132", 1, 16, 24, 0, 0, 0, -1, -1, {0x1F, 0x02, 0}, {255, 132, 0}},
      {"RGB555 order swap keeps bits 5..9 and bit 15",
       1,
       16,
       16,
       0,
       1,
       0,
       -1,
       -1,
       {0x01, 0x80 | 0x7C},
       {0x1F, 0x80 | 0x04}},
      {"16-bit grey 0xABCD becomes GRAY8 0xAB", 1, 16, 0, 2, 2, 0, -1, -1, {0xCD, 0xAB}, {0xAB, 0xAB}},
      {"GRAY8 255 and 128 into 12-bit grey give 4095 and 2055",
       2,
       0,
       12,
       2,
       2,
       0,
       -1,
       -1,
       {255, 128, 0},
       {0xFF, 0x7F, 0x80}},
      {"a whole-depth source window is dropped", 1, 16, 0, 2, 2, CVT_SRC_WINDOW, -1, 15, {0xCD, 0xAB}, {0xAB, 0xAB}},
      {"a 10-bit source window is scaled to GRAY8", 1, 16, 0, 2, 2, CVT_SRC_WINDOW, 0, 9, {0xFF, 0x03}, {0xFF, 0x03}},
      {"full-range 16-bit grey back into a 10-bit window keeps its top bits",
       1,
       16,
       16,
       2,
       2,
       CVT_DST_WINDOW,
       0,
       9,
       {0xFF, 0xFF},
       {0xFF, 0x03}},
      {"count 0 is refused", 0, 24, 24, 0, 1, 0, -1, -1, {1, 2, 3}, {}},
      {"a negative count is refused", -3, 24, 24, 0, 1, 0, -1, -1, {1, 2, 3}, {}},
      {"grey order on a 24-bit source is refused by its kernel", 1, 24, 32, 2, 0, 0, -1, -1, {1, 2, 3, 4}, {}},
      {"12 bits in a colour order is refused", 1, 12, 24, 0, 0, 0, -1, -1, {1, 2, 3}, {}},
      {"both window flags are refused", 1, 16, 16, 2, 2, CVT_SRC_WINDOW | CVT_DST_WINDOW, 0, 7, {1, 2}, {}},
      {"a window flag without grey order is refused", 1, 16, 24, 0, 0, CVT_SRC_WINDOW, 0, 7, {1, 2, 3}, {}},
      {"an unknown source depth is refused", 1, 10, 8, 0, 0, 0, -1, -1, {1, 2}, {}},
      {"an unknown destination depth is refused", 1, 8, 9, 0, 0, 0, -1, -1, {1, 2}, {}},
      {"a 24-bit destination in grey order is refused", 1, 8, 24, 0, 2, 0, -1, -1, {1, 2, 3}, {}},
      {"an empty source window is refused", 1, 16, 0, 2, 2, CVT_SRC_WINDOW, 9, 3, {1, 2}, {}},
      {"a source window past the depth is refused", 1, 16, 0, 2, 2, CVT_SRC_WINDOW, 4, 40, {1, 2}, {}},
  };
  for (const Case& c : cases) {
    Bytes row = c.in;
    // Both palettes are null, so rows with indexed pixels rely on the default palettes.
    const int32_t status = cvtRow(row.data(), c.count, c.srcBits, c.dstBits, c.srcOrder, c.dstOrder, nullptr, nullptr,
                                  c.flags, c.lowBit, c.highBit);
    if (c.want.empty()) {
      EXPECT_EQ(status, ERR_INV_PARAM) << c.name;
      EXPECT_EQ(row, c.in) << c.name;
    } else {
      EXPECT_EQ(status, SUCCESS) << c.name;
      EXPECT_EQ(row, c.want) << c.name << ": have " << hex(row) << " want " << hex(c.want);
    }
  }
  // Every other argument is valid here, so the refusal can only come from the null row.
  EXPECT_EQ(cvtRow(nullptr, 1, 8, 8, 0, 0, nullptr, nullptr, 0, -1, -1), ERR_INV_PARAM);
}

TEST(CvtRow, NineOneBitPixelsFillTwentySevenBytes) {
  // The filler marks the end of the result: 9 pixels of 3 bytes end at byte 26, and byte 27 must
  // still be 0xEE. The two source bytes lie inside the output area, so writing pixel 0 too early
  // would destroy bits still to be read.
  Bytes row(32, 0xEE);
  row[0] = 0b10110010;
  row[1] = 0b1'0000000;  // pixel 8 = 1; the rest of the byte is not part of the row
  ASSERT_EQ(cvtRow(row.data(), 9, 1, 24, 0, 0, nullptr, nullptr, 0, -1, -1), SUCCESS);
  const int bits[9] = {1, 0, 1, 1, 0, 0, 1, 0, 1};
  for (int i = 0; i < 9; ++i) {
    const uint8_t v = bits[i] ? 255 : 0;
    EXPECT_TRUE(row[3 * i] == v && row[3 * i + 1] == v && row[3 * i + 2] == v) << "pixel " << i;
  }
  EXPECT_EQ(row[27], 0xEE);
}

TEST(CvtRow, PaletteToPaletteUsesTheNearestEntryUnlessTheSame) {
  std::vector<ColorEntry> a(256), b(256);
  for (int i = 0; i < 256; ++i) {
    // One ramp is the reverse of the other. Equal palettes must leave the indexes alone, while a
    // to b has an exact match at 255 - i, so 200 becomes 55.
    a[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    b[i] = {uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i), 0};
  }
  Bytes row = {0, 1, 2, 200, 255};
  const Bytes before = row;
  ASSERT_EQ(cvtRow(row.data(), 5, 8, 8, 0, 0, a.data(), a.data(), 0, -1, -1), SUCCESS);
  EXPECT_EQ(row, before);
  ASSERT_EQ(cvtRow(row.data(), 5, 8, 8, 0, 0, a.data(), b.data(), 0, -1, -1), SUCCESS);
  EXPECT_EQ(row, (Bytes{255, 254, 253, 55, 0}));
}

// Random palettes, lookup tables and rows with fixed seeds; every pair of
// depth codes and orders 0..3, with no window, each window flag, a window
// covering the whole depth, both flags, and windows that do not fit.
TEST(CvtRow, AgreesWithThePlainModelForEveryPair) {
  // The seed fixes every palette, row and window, so a failure comes back on the next run. Adding
  // or removing a single draw changes all the cases after it.
  std::mt19937 rng(20261222);
  auto byte = [&] { return uint8_t(rng()); };
  auto palette = [&](size_t n) {
    std::vector<ColorEntry> p(n);
    for (auto& e : p) e = {byte(), byte(), byte(), byte()};
    return p;
  };
  // A 16-bit grey source can index all 65536 entries; a 12-bit one reaches only the first 4096.
  const std::vector<ColorEntry> lut = palette(65536);
  int checked = 0, rejected = 0;
  for (int32_t src : kDepths) {
    for (int32_t dst : kDepths) {
      for (int32_t srcOrder = 0; srcOrder <= 3; ++srcOrder) {
        for (int32_t dstOrder = 0; dstOrder <= 3; ++dstOrder) {
          // Odd variants supply their own palettes or lookup table, and even ones pass null.
          // Variants 2 to 7 set window flags, while 0 and 1 have none.
          for (int variant = 0; variant < 8; ++variant) {
            model::Call c{};
            c.count = 1 + int32_t(rng() % 37);
            c.srcBits = src, c.dstBits = dst, c.srcOrder = srcOrder, c.dstOrder = dstOrder;
            c.lowBit = -1, c.highBit = -1;
            std::vector<ColorEntry> srcPal, dstPal;
            const bool srcIndex = src >= 1 && src <= 8, dstIndex = dst >= 1 && dst <= 8;
            if (variant % 2 == 1) {
              if (srcIndex) srcPal = palette(size_t(1) << src);
              if (dstIndex) dstPal = palette(size_t(1) << dst);
              if (srcIndex && dstIndex && variant == 3 && src <= dst) {
                // Copying the source colours to the front of the destination palette makes the
                // model keep the indexes, a case that two random palettes would hardly ever
                // produce at larger depths.
                std::copy(srcPal.begin(), srcPal.end(), dstPal.begin());  // identity table
              }
              c.srcColors = srcIndex ? srcPal.data() : (src == 12 || src == 16) ? lut.data() : nullptr;
              c.dstColors = dstIndex ? dstPal.data() : nullptr;
            }
            const int32_t low = int32_t(rng() % 16), high = int32_t(rng() % 16);
            switch (variant) {
              case 2:
              case 3: c.flags = CVT_SRC_WINDOW, c.lowBit = std::min(low, high), c.highBit = std::max(low, high); break;
              case 4:
              case 5: c.flags = CVT_DST_WINDOW, c.lowBit = std::min(low, high), c.highBit = std::max(low, high); break;
              case 6:
                // With bounds of -1 to -1 or 15, the window covers a whole 16-bit pixel and is
                // dropped. At 12 bits in grey order, an upper bound of 15 is past the depth and
                // refused.
                c.flags = (rng() % 2) ? CVT_SRC_WINDOW : CVT_DST_WINDOW, c.lowBit = -1,
                c.highBit = int32_t(rng() % 2) ? -1 : 15;
                break;
              case 7:
                c.flags = (rng() % 3 == 0) ? CVT_SRC_WINDOW | CVT_DST_WINDOW
                          : (rng() % 2)    ? CVT_SRC_WINDOW
                                           : CVT_DST_WINDOW;
                // The low bound is at least one above the high one, so the window is empty for
                // every draw.
                c.lowBit = std::max(low, high) + 1, c.highBit = std::min(low, high);
                break;
            }
            // Room for count pixels at 64 bits, the widest depth, plus 8 spare bytes. These are
            // compared too, so a kernel that writes a little past its result is noticed.
            const size_t bytes = (size_t(c.count) * 64 + 7) / 8 + 8;
            Bytes row(bytes);
            for (auto& v : row) v = byte();
            // row itself stays unconverted, as a refused call is compared with it.
            Bytes want = row, have = row;
            const bool accepted = model::convert(c, want);
            const int32_t status = run(c, have);
            const std::string what = "src " + std::to_string(src) + "/" + std::to_string(srcOrder) + " dst " +
                                     std::to_string(dst) + "/" + std::to_string(dstOrder) + " variant " +
                                     std::to_string(variant) + " count " + std::to_string(c.count);
            if (!accepted) {
              ++rejected;
              ASSERT_EQ(status, ERR_INV_PARAM) << what;
              ASSERT_EQ(have, row) << what;
            } else {
              ++checked;
              ASSERT_EQ(status, SUCCESS) << what;
              ASSERT_EQ(have, want) << what << "\nhave " << hex(have) << "\nwant " << hex(want);
            }
          }
        }
      }
    }
  }
  // The sweep makes 15 * 15 * 16 * 8 = 28800 calls. These lower limits keep it from passing when
  // nearly all of them fall on one side, for instance if the model refused almost everything.
  EXPECT_GT(checked, 5000);
  EXPECT_GT(rejected, 1000);
}

}  // namespace
