// The run pool: sizing, first fit, split, merge, growth, realloc, and the
// pool left as it was when growth fails.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pntg/bitmap_desc.h"
#include "pntg/heap.h"
#include "pntg/run_pool.h"
#include "support/pool_checker.h"

using pntg::test::checkRunPool;

namespace {

// A pool for a 576 x 720 1-bit page: 256 KB.
class RunPoolTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bmpInit(&desc_, 576, 720, 1), SUCCESS);
    pool_ = poolCreate(&desc_);
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    heapFailNth(0, 0);
    poolDestroy(pool_);
  }
  const RunPoolBlock* block(uint32_t offset) const { return poolBlock(pool_, offset); }

  BitmapDesc desc_;
  RunPool* pool_ = nullptr;
};

TEST(RunPoolSize, FollowsTheEighthOfThePackedSize) {
  struct Case {
    int32_t width, height;
    uint32_t want;
  } cases[] = {
      {576, 720, POOL_STEP},
      // bytesPerLine 4: 4 x 524263 = 2,097,052 bytes, an eighth + 12 = 262143.
      {32, 524263, POOL_STEP},
      // 4 x 524266 = 2,097,064 bytes: the first size with a 4 MB pool.
      {32, 524266, POOL_LARGE},
  };
  for (const Case& c : cases) {
    BitmapDesc desc;
    ASSERT_EQ(bmpInit(&desc, c.width, c.height, 1), SUCCESS);
    RunPool* pool = poolCreate(&desc);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->poolSize, c.want) << c.width << " x " << c.height;
    EXPECT_TRUE(checkRunPool(pool));
    poolDestroy(pool);
  }
}

TEST(RunPoolSize, NoHeapNoPool) {
  BitmapDesc desc;
  ASSERT_EQ(bmpInit(&desc, 576, 720, 1), SUCCESS);
  heapFailNth(1, 1);
  EXPECT_EQ(poolCreate(&desc), nullptr);
  heapFailNth(0, 0);
}

TEST_F(RunPoolTest, FreshPoolIsOneFreeBlock) {
  EXPECT_EQ(pool_->poolSize, 262144u);
  EXPECT_EQ(pool_->lastBlock, 12u);
  EXPECT_EQ(pool_->freeHead, 12u);
  EXPECT_EQ(block(12)->dataSize, 262108u);
  EXPECT_EQ(block(12)->inUse, 0u);
  EXPECT_TRUE(checkRunPool(pool_));
}

TEST_F(RunPoolTest, AllocSplitsAndFreeMergesBack) {
  uint32_t x = poolAlloc(&pool_, 100);
  EXPECT_EQ(x, 12u);
  EXPECT_EQ(block(12)->dataSize, 100u);
  EXPECT_EQ(block(12)->inUse, 1u);
  EXPECT_EQ(pool_->freeHead, 136u);
  EXPECT_EQ(block(136)->dataSize, 261984u);
  EXPECT_TRUE(checkRunPool(pool_));
  poolFree(pool_, x);
  EXPECT_EQ(pool_->freeHead, 12u);
  EXPECT_EQ(block(12)->dataSize, 262108u);
  EXPECT_EQ(block(12)->next, 0u);
  EXPECT_TRUE(checkRunPool(pool_));
}

TEST_F(RunPoolTest, SizesRoundUpAndSmallRestsStayWithTheBlock) {
  uint32_t a = poolAlloc(&pool_, 6);
  EXPECT_EQ(block(a)->dataSize, 8u);
  // A free block of 40 between two used ones: a request of 16 leaves 24
  // bytes, too few for a block of its own, so it takes all 40.
  uint32_t hole = poolAlloc(&pool_, 40);
  uint32_t b = poolAlloc(&pool_, 4);
  poolFree(pool_, hole);
  EXPECT_EQ(poolAlloc(&pool_, 16), hole);
  EXPECT_EQ(block(hole)->dataSize, 40u);
  EXPECT_TRUE(checkRunPool(pool_));
  // A request 28 below the size splits off a 4-byte free block.
  poolFree(pool_, hole);
  EXPECT_EQ(poolAlloc(&pool_, 12), hole);
  EXPECT_EQ(block(hole)->dataSize, 12u);
  EXPECT_EQ(block(block(hole)->next)->dataSize, 4u);
  EXPECT_TRUE(checkRunPool(pool_));
  (void)b;
}

TEST_F(RunPoolTest, FreeMergesWithBothNeighbours) {
  uint32_t a = poolAlloc(&pool_, 20);
  uint32_t b = poolAlloc(&pool_, 20);
  uint32_t c = poolAlloc(&pool_, 20);
  uint32_t d = poolAlloc(&pool_, 20);
  poolFree(pool_, a);
  poolFree(pool_, c);
  EXPECT_TRUE(checkRunPool(pool_));
  poolFree(pool_, b);  // joins a, b and c
  EXPECT_EQ(block(a)->dataSize, 3 * 20u + 2 * 24u);
  EXPECT_EQ(block(a)->next, d);
  EXPECT_TRUE(checkRunPool(pool_));
  // The free list is last-freed first: a (holding b and c) leads.
  EXPECT_EQ(pool_->freeHead, a);
}

TEST_F(RunPoolTest, GrowthAddsABlockAfterAUsedLastBlock) {
  ASSERT_EQ(poolAlloc(&pool_, 262108), 12u);
  EXPECT_EQ(pool_->freeHead, 0u);
  uint32_t x = poolAlloc(&pool_, 4);
  EXPECT_EQ(x, 262144u);
  EXPECT_EQ(pool_->poolSize, 524288u);
  EXPECT_EQ(block(x)->dataSize, 4u);
  EXPECT_EQ(pool_->freeHead, 262172u);
  EXPECT_EQ(block(262172)->dataSize, 262092u);
  EXPECT_TRUE(checkRunPool(pool_));
}

TEST_F(RunPoolTest, GrowthExtendsAFreeLastBlock) {
  uint32_t a = poolAlloc(&pool_, 262000);
  uint32_t last = pool_->lastBlock;
  ASSERT_NE(last, a);
  ASSERT_EQ(block(last)->inUse, 0u);
  uint32_t x = poolAlloc(&pool_, 1000);
  EXPECT_EQ(x, last);  // the free last block, grown
  EXPECT_EQ(pool_->poolSize, 524288u);
  EXPECT_TRUE(checkRunPool(pool_));
}

TEST_F(RunPoolTest, OffsetsAndDataSurviveGrowth) {
  std::vector<uint32_t> blocks;
  for (uint32_t i = 0; i < 300; ++i) {
    uint32_t x = poolAlloc(&pool_, 2000);
    ASSERT_NE(x, 0u);
    std::memset(poolData(pool_, x), static_cast<int>(i), 2000);
    blocks.push_back(x);
  }
  EXPECT_GT(pool_->poolSize, 262144u);
  for (uint32_t i = 0; i < blocks.size(); ++i) {
    const auto* data = static_cast<const uint8_t*>(poolData(pool_, blocks[i]));
    ASSERT_EQ(data[0], static_cast<uint8_t>(i));
    ASSERT_EQ(data[1999], static_cast<uint8_t>(i));
  }
  EXPECT_TRUE(checkRunPool(pool_));
}

TEST_F(RunPoolTest, ReallocShrinksAndGrowsInPlaceOrMoves) {
  uint32_t a = poolAlloc(&pool_, 200);
  std::memset(poolData(pool_, a), 0x5A, 200);
  // Smaller: same offset, the excess given back.
  EXPECT_EQ(poolRealloc(&pool_, a, 100), a);
  EXPECT_EQ(block(a)->dataSize, 100u);
  EXPECT_TRUE(checkRunPool(pool_));
  // Larger with a free block after it: same offset.
  EXPECT_EQ(poolRealloc(&pool_, a, 400), a);
  EXPECT_EQ(block(a)->dataSize, 400u);
  EXPECT_TRUE(checkRunPool(pool_));
  // Larger with a used block after it: the data moves.
  uint32_t b = poolAlloc(&pool_, 8);
  uint32_t moved = poolRealloc(&pool_, a, 800);
  EXPECT_NE(moved, a);
  EXPECT_EQ(block(a)->inUse, 0u);
  const auto* data = static_cast<const uint8_t*>(poolData(pool_, moved));
  EXPECT_EQ(data[0], 0x5A);
  EXPECT_EQ(data[99], 0x5A);
  EXPECT_TRUE(checkRunPool(pool_));
  (void)b;
}

TEST_F(RunPoolTest, FailedGrowthLeavesThePoolAsItWas) {
  uint32_t a = poolAlloc(&pool_, 262000);
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(pool_), reinterpret_cast<uint8_t*>(pool_) + pool_->poolSize);
  heapFailNth(1, 1);
  EXPECT_EQ(poolAlloc(&pool_, 4000), 0u);
  heapFailNth(1, 1);
  EXPECT_EQ(poolRealloc(&pool_, a, 263000), 0u);
  heapFailNth(0, 0);
  EXPECT_EQ(std::memcmp(before.data(), pool_, before.size()), 0);
}

TEST_F(RunPoolTest, RequestsTooLargeForAPoolGiveZero) {
  uint32_t a = poolAlloc(&pool_, 64);
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(pool_), reinterpret_cast<uint8_t*>(pool_) + pool_->poolSize);
  // Sizes whose rounding or growth arithmetic would wrap around 32 bits.
  for (uint32_t bytes : {0xFFFFFFFFu, 0xFFFFFFFDu, 0xFFFFFFF0u, 0xFFFC0000u, 0xFFFBFFE0u}) {
    EXPECT_EQ(poolAlloc(&pool_, bytes), 0u) << bytes;
    EXPECT_EQ(poolRealloc(&pool_, a, bytes), 0u) << bytes;
  }
  EXPECT_EQ(std::memcmp(before.data(), pool_, before.size()), 0);
}

}  // namespace
