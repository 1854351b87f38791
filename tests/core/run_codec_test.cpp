// Runs to packed pixels and back: the length limit, negative starts,
// trails, and decoding that writes nothing beyond the pixels asked for.
#include <gtest/gtest.h>

#include <vector>

#include "pntg/run_store.h"
#include "support/bitmap_helpers.h"

using pntg::test::Runs;

namespace {

// One runEncode call and the runs it must write. The first run in want has the colour given by
// value, so a call starting at 0 on a 1-pixel writes a zero-length run first, as in {0, 8, 8}.
struct EncodeCase {
  const char* name;
  // Pixels already counted in the open run of colour value. A negative number cancels that many
  // leading clear bits of src: -3 on 0x07 turns five zeros and three ones into {2, 3}.
  int32_t initial;
  int32_t value;
  std::vector<uint8_t> src;
  uint32_t pixels;
  // Pixels of trailValue appended after the source. They join the last run if the colours match:
  // 0x0F with 3 more ones gives {4, 7}.
  uint32_t trail;
  int32_t trailValue;
  Runs want;
  // The colour a following run would have, the opposite of the last run written.
  int32_t wantNext;
};

std::vector<uint8_t> repeated(uint8_t byte, size_t n) { return std::vector<uint8_t>(n, byte); }

TEST(RunEncode, Table) {
  const EncodeCase cases[] = {
      {"ones then zeros", 0, 0, {0xFF, 0x00}, 16, 0, 0, {0, 8, 8}, 1},
      {"zeros then ones", 0, 0, {0x00, 0xFF}, 16, 0, 0, {8, 8}, 0},
      {"alternating", 0, 0, {0x55}, 8, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
      {"part of a byte", 0, 0, {0x0F}, 6, 0, 0, {4, 2}, 0},
      {"initial joins the first run", 5, 1, {0xF0}, 8, 0, 0, {9, 4}, 1},
      {"trail of the same value", 0, 0, {0x0F}, 8, 3, 1, {4, 7}, 0},
      {"trail of the other value", 0, 0, {0x0F}, 8, 3, 0, {4, 4, 3}, 1},
      {"negative start cancels cleared bits", -3, 0, {0x07}, 8, 0, 0, {2, 3}, 0},
      {"negative start, ones right after", -3, 0, {0x1F}, 8, 0, 0, {0, 5}, 0},
      {"70,000 zeros: additions of 8 stop at 65528", 0, 0, repeated(0x00, 8750), 70000, 0, 0, {65528, 0, 4472}, 1},
      {"65535 exactly fits", 65535, 0, {}, 0, 0, 0, {65535}, 1},
      {"a long initial goes in as pieces", 70000, 0, {}, 0, 0, 0, {65535, 0, 4465}, 1},
      {"a long trail goes in as pieces", 100, 0, {}, 0, 70000, 0, {100, 0, 65535, 0, 4465}, 1},
      {"a long trail of the other value", 0, 0, {0xFF}, 8, 131070, 0, {0, 8, 65535, 0, 65535}, 1},
      {"a run that would pass the limit by one byte", 65530, 1, {0xFF}, 8, 0, 0, {65530, 0, 8}, 0},
  };
  for (const EncodeCase& c : cases) {
    // The spare entries keep a few extra runs inside the buffer, where the 0xEEEE check can see
    // them.
    Runs out(c.want.size() + 16, 0xEEEE);
    uint16_t* cursor = out.data();
    int32_t next = -1;
    runEncode(&cursor, &next, c.initial, c.value, c.src.data(), c.pixels, c.trail, c.trailValue);
    Runs have(out.data(), cursor);
    EXPECT_EQ(have, c.want) << c.name;
    EXPECT_EQ(next, c.wantNext) << c.name;
    EXPECT_EQ(out[have.size()], 0xEEEE) << c.name << ": wrote past its runs";
  }
}

// Runs alternate from 0. With {4, 8, 4} and skip 6, two ones are passed over, so six ones and four
// zeros remain: 0xFC, 0x00.
struct DecodeCase {
  const char* name;
  Runs runs;
  uint32_t skip;
  uint32_t count;
  std::vector<uint8_t> want;
};

TEST(RunDecode, Table) {
  const DecodeCase cases[] = {
      {"whole bytes", {8, 8}, 0, 16, {0x00, 0xFF}},
      {"leading 1-pixel", {0, 3, 13}, 0, 16, {0xE0, 0x00}},
      {"a stretch inside one byte", {2, 3, 11}, 0, 16, {0x38, 0x00}},
      {"a stretch across bytes", {6, 12, 6}, 0, 24, {0x03, 0xFF, 0xC0}},
      {"skip into a run", {4, 8, 4}, 6, 10, {0xFC, 0x00}},
      {"skip past zero-length runs", {0, 0, 8, 8}, 8, 8, {0xFF}},
      {"unused low bits stay 0", {0, 10}, 0, 10, {0xFF, 0xC0}},
      {"pieces of a long run", {65535, 0, 4465}, 65528, 16, {0x00, 0x00}},
  };
  for (const DecodeCase& c : cases) {
    // The nonzero fill shows that zero pixels and unused low bits are really written; the extra
    // last byte is a guard.
    std::vector<uint8_t> out(c.want.size() + 1, 0xAB);
    EXPECT_EQ(runDecode(c.runs.data(), out.data(), c.skip, c.count), 1) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), c.want) << c.name;
    EXPECT_EQ(out.back(), 0xAB) << c.name << ": wrote past (count + 7) / 8 bytes";
  }
}

// 20 pixels take (20 + 7) / 8 = 3 bytes, so the fourth keeps its 0xFF.
TEST(RunDecode, NoRunsIsABlankRow) {
  std::vector<uint8_t> out(4, 0xFF);
  runDecode(nullptr, out.data(), 0, 20);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0xFF}));
}

// Every byte value, at every bit offset of a cancelled start, round-trips.
TEST(RunCodec, EveryByteRoundTrips) {
  for (int v = 0; v < 256; ++v) {
    for (int b = 0; b < 8; ++b) {
      // The top b bits are cleared because a negative start can only cancel zeros.
      uint8_t src[2] = {static_cast<uint8_t>(v & (0xFF >> b)), static_cast<uint8_t>(~v)};
      // 16 alternating pixels plus a leading zero-length run need at most 17 entries.
      Runs runs(20);
      uint16_t* cursor = runs.data();
      int32_t next;
      runEncode(&cursor, &next, -b, 0, src, 16, 0, 0);
      runs.resize(static_cast<size_t>(cursor - runs.data()));
      uint8_t out[2];
      runDecode(runs.data(), out, 0, static_cast<uint32_t>(16 - b));
      // The decoded pixels are the source's from bit b on.
      uint32_t want = ((uint32_t{src[0]} << 8 | src[1]) << b) & 0xFFFF;
      // For v = 0x1F and b = 3, the source 0x1FE0 encodes as {0, 8, 5} and decodes to 0xFF00,
      // which is the source shifted left by 3.
      ASSERT_EQ(uint32_t{out[0]} << 8 | out[1], want & (0xFFFF << b)) << v << " at " << b;
    }
  }
}

}  // namespace
