// The PNG CRC-32 against zlib's: every length up to a few hundred bytes
// from several alignments and starting CRCs (the folding's first block, its
// steps of 64 and 16 and the bytes after them), and a long run carried on
// in pieces.
#include "formats/png/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace {

TEST(Crc32, AsZlib) {
  std::vector<uint8_t> bytes(1 << 20);
  uint32_t state = 1;
  for (uint8_t& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = uint8_t(state >> 24);
  }
  for (uint32_t start : {0u, 0x12345678u, 0xFFFFFFFFu})
    for (size_t offset = 0; offset < 4; ++offset)
      for (size_t n = 0; n <= 300; ++n)
        ASSERT_EQ(pntg::tool::crc32Update(start, bytes.data() + offset, n),
                  uint32_t(crc32(start, bytes.data() + offset, uInt(n))))
            << n << " bytes from " << offset << ", starting at " << start;
  uint32_t have = 0;
  for (size_t at = 0; at < bytes.size(); at += 65537)
    have = pntg::tool::crc32Update(have, bytes.data() + at, std::min<size_t>(65537, bytes.size() - at));
  EXPECT_EQ(have, uint32_t(crc32(0, bytes.data(), uInt(bytes.size()))));
}

}  // namespace
