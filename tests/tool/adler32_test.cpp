// The SSE2 Adler-32 against zlib's: lengths around its sixteen-byte steps
// and around the most bytes it sums before reducing (where all-0xff bytes
// come nearest to overflowing), and a checksum carried over pieces.
#include "formats/png/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

using pntg::tool::adler32Update;
using pntg::tool::kAdler32Start;

// zlib's sum of the first `length` bytes (given a buffer, as zlib takes a
// null one for a request of the start value).
uint32_t zlibAdler(uint32_t start, const std::vector<uint8_t>& bytes, size_t length) {
  return uint32_t(adler32(start, bytes.data(), uInt(length)));
}

TEST(Adler32, AgreesWithZlib) {
  std::mt19937 random(24);
  const size_t lengths[] = {0, 1, 15, 16, 17, 31, 33, 5551, 5552, 5553, 5552 * 2 + 7, 100000};
  for (const size_t length : lengths) {
    std::vector<uint8_t> ones(length + 1, 0xff), noise(length + 1);
    for (uint8_t& b : noise) b = uint8_t(random());
    // 65520 in both sums: the start value that carries the most.
    for (const uint32_t start : {kAdler32Start, 0xfff0fff0u, 0x12345678u % 65521}) {
      EXPECT_EQ(adler32Update(start, ones.data(), length), zlibAdler(start, ones, length)) << length << " bytes 0xff";
      EXPECT_EQ(adler32Update(start, noise.data(), length), zlibAdler(start, noise, length))
          << length << " random bytes";
    }
  }
}

TEST(Adler32, CarriesOverPieces) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(20000);
  for (uint8_t& b : bytes) b = uint8_t(random());
  uint32_t sum = kAdler32Start;
  for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 % 1001 + 1)
    sum = adler32Update(sum, bytes.data() + at, std::min(piece, bytes.size() - at));
  EXPECT_EQ(sum, zlibAdler(kAdler32Start, bytes, bytes.size()));
}

}  // namespace
