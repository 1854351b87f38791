// The fast and the checked PackBits row decoders give the same result on
// every fuzz corpus file, a row starting at every byte: the same status,
// input consumed, bytes filled and row bytes. The fast decoder is only used
// where the input holds fastInputBytes, so only such starts are compared.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "pntg/packbits_fast.h"
#include "support/samples.h"

namespace {

namespace pb = pntg::packbits;

TEST(PackBitsDecoders, FastAndCheckedAgreeOnTheFuzzCorpus) {
  constexpr uint32_t kRow = 72;  // a MacPaint row
  size_t files = 0, starts = 0, complete = 0, overshoots = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(PNTG_SOURCE_DIR "/fuzz/corpus")) {
    if (!entry.is_regular_file()) continue;
    const std::vector<uint8_t> bytes = pntg::test::readFile(entry.path());
    ++files;
    for (size_t at = 0; at + pb::fastInputBytes(kRow) <= bytes.size(); ++at) {
      const uint8_t* input = bytes.data() + at;
      const uint32_t available = static_cast<uint32_t>(bytes.size() - at);
      uint8_t fast[kRow + PACKBITS_OUTPUT_SLACK], checked[kRow + PACKBITS_OUTPUT_SLACK];
      const PackBitsResult f = pb::decodeRowFast(input, fast, kRow);
      const PackBitsResult c = pb::decodeRowChecked(input, available, checked, kRow);
      ++starts;
      ASSERT_EQ(f.status, c.status) << entry.path() << " at " << at;
      ASSERT_EQ(f.consumed, c.consumed) << entry.path() << " at " << at;
      ASSERT_EQ(f.filled, c.filled) << entry.path() << " at " << at;
      ASSERT_EQ(std::memcmp(fast, checked, f.filled), 0) << entry.path() << " at " << at;
      complete += f.status == PACKBITS_COMPLETE;
      overshoots += f.status == PACKBITS_OVERSHOOT;
    }
  }
  ASSERT_GT(files, 10u) << "the fuzz corpus was not found";
  // Both outcomes a row can have with enough input were compared many times.
  EXPECT_GT(complete, 1000u) << starts << " starts";
  EXPECT_GT(overshoots, 1000u) << starts << " starts";
}

}  // namespace
