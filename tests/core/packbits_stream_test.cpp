// The PackBits stream decoder that recovers files packed across row ends:
// crossings, the cut at the end of the output, and where truncated input
// leaves it, on rows of 4 bytes.
#include <gtest/gtest.h>

#include <vector>

#include "pntg/packbits.h"

namespace {

struct StreamCase {
  const char* name;
  std::vector<uint8_t> input;
  uint32_t outputBytes;
  PackBitsStatus status;
  uint32_t consumed, filled, crossings;
  std::vector<uint8_t> output;  // the first `filled` bytes
};

TEST(PackBitsStream, Table) {
  const StreamCase cases[] = {
      {"rows packed on their own",
       {0xFD, 7, 0x03, 1, 2, 3, 4},
       8,
       PACKBITS_COMPLETE,
       7,
       8,
       0,
       {7, 7, 7, 7, 1, 2, 3, 4}},
      {"a run across a row end", {0xFB, 9, 0x01, 5, 6}, 8, PACKBITS_COMPLETE, 5, 8, 1, {9, 9, 9, 9, 9, 9, 5, 6}},
      {"a literal across two row ends",
       {0x08, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       8,
       PACKBITS_COMPLETE,
       10,
       8,
       1,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"128 repeats 129 bytes, cut at the end",
       {128, 0xEE},
       8,
       PACKBITS_COMPLETE,
       2,
       8,
       1,
       {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"input ends in a literal", {0xFD, 7, 0x05, 1, 2}, 8, PACKBITS_TRUNCATED, 2, 4, 0, {7, 7, 7, 7}},
      {"input ends before a run's byte", {0x01, 1, 2, 0xFE}, 8, PACKBITS_TRUNCATED, 3, 2, 0, {1, 2}},
      {"no input", {}, 8, PACKBITS_TRUNCATED, 0, 0, 0, {}},
      {"trailing bytes are left", {0xF9, 3, 0xAA, 0xBB}, 8, PACKBITS_COMPLETE, 2, 8, 1, {3, 3, 3, 3, 3, 3, 3, 3}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> output(c.outputBytes + PACKBITS_OUTPUT_SLACK, 0x55);
    PackBitsResult r =
        packbitsDecodeStream(c.input.data(), static_cast<uint32_t>(c.input.size()), output.data(), c.outputBytes, 4);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(r.filled, c.filled);
    EXPECT_EQ(r.crossings, c.crossings);
    EXPECT_EQ(std::vector<uint8_t>(output.begin(), output.begin() + r.filled), c.output);
  }
}

// The row decoder refuses what the stream decoder reads on across rows.
TEST(PackBitsStream, RowDecoderRefusesACrossing) {
  const std::vector<uint8_t> input = {0xFB, 9, 0x01, 5, 6};
  std::vector<uint8_t> row(4 + PACKBITS_OUTPUT_SLACK);
  PackBitsResult r = packbitsDecodeRow(input.data(), static_cast<uint32_t>(input.size()), row.data(), 4);
  EXPECT_EQ(r.status, PACKBITS_OVERSHOOT);
}

}  // namespace
