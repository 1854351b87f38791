// Line blocks: records that one thread writes while others read their
// neighbours get cache lines of their own. Each block starts on a line, is
// zero over whole lines, and fails like every other allocation when the
// failure hook says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pntg/heap.h"

TEST(Heap, LineBlocksStartOnALineAndAreZero) {
  std::vector<void*> blocks;
  for (uint32_t bytes : {0u, 1u, 24u, 64u, 65u, 200u}) {
    auto* block = static_cast<uint8_t*>(heapAllocZeroLines(bytes));
    ASSERT_NE(block, nullptr) << bytes << " bytes";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u) << bytes << " bytes";
    const uint32_t whole = bytes ? (bytes + 63) / 64 * 64 : 64;
    for (uint32_t i = 0; i < whole; ++i) ASSERT_EQ(block[i], 0) << bytes << " bytes, at " << i;
    blocks.push_back(block);
  }
  for (void* block : blocks) heapFree(block);
}

TEST(Heap, LineBlocksFailWhenTold) {
  heapFailNth(1, 1);
  EXPECT_EQ(heapAllocZeroLines(24), nullptr);
  void* block = heapAllocZeroLines(24);
  EXPECT_NE(block, nullptr);
  heapFree(block);
  EXPECT_EQ(heapAllocZeroLines(UINT32_MAX), nullptr);
}
