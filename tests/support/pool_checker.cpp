/*
 * Walks a run pool and the rows that point into it, and returns the first inconsistency as a gtest
 * failure that names the block or row. The pool is walked twice, by block links and then by the
 * free list, and the two sets of free blocks must agree. The store check runs the pool check
 * first, because its own walk follows the links that this has verified.
 */
#include "support/pool_checker.h"

#include <set>

#include "pntg/run_store.h"

namespace pntg::test {

testing::AssertionResult checkRunPool(const RunPool* pool) {
  if (pool->poolSize == 0 || pool->poolSize % POOL_STEP != 0) {
    return testing::AssertionFailure() << "pool size " << pool->poolSize << " is not a multiple of 256 KB";
  }
  std::set<uint32_t> freeBlocks;
  uint32_t prev = 0;
  uint32_t x = POOL_FIRST_BLOCK;
  bool prevFree = false;
  for (;;) {
    // This comes before the block's header is read, so a bad offset is reported instead of
    // followed. The sum is 64-bit because an offset near 2^32 would wrap and pass.
    if (x < POOL_FIRST_BLOCK || uint64_t{x} + POOL_BLOCK_HEADER > pool->poolSize) {
      return testing::AssertionFailure() << "block " << x << " lies outside the pool";
    }
    const RunPoolBlock* block = poolBlock(pool, x);
    if (block->prev != prev) {
      return testing::AssertionFailure() << "block " << x << ": previous " << block->prev << ", want " << prev;
    }
    if (block->dataSize % 4 != 0) {
      return testing::AssertionFailure() << "block " << x << ": data size " << block->dataSize
                                         << " not a multiple of 4";
    }
    if (block->inUse > 1) return testing::AssertionFailure() << "block " << x << ": in-use field " << block->inUse;
    bool isFree = block->inUse == 0;
    if (isFree && prevFree) return testing::AssertionFailure() << "blocks " << prev << " and " << x << " both free";
    if (isFree) freeBlocks.insert(x);
    uint64_t end = uint64_t{x} + POOL_BLOCK_HEADER + block->dataSize;
    if (block->next == 0) {
      if (end != pool->poolSize) {
        return testing::AssertionFailure()
               << "last block " << x << " ends at " << end << ", pool size " << pool->poolSize;
      }
      if (pool->lastBlock != x) {
        return testing::AssertionFailure() << "last block " << x << ", header says " << pool->lastBlock;
      }
      break;
    }
    // An accepted link points past this block's header and data, so the walk moves forward and
    // can't loop.
    if (block->next != end) {
      return testing::AssertionFailure() << "block " << x << ": next " << block->next << ", want " << end;
    }
    prev = x;
    prevFree = isFree;
    x = block->next;
  }

  std::set<uint32_t> listed;
  uint32_t freePrev = 0;
  for (uint32_t f = pool->freeHead; f; f = poolBlock(pool, f)->freeNext) {
    // Membership is tested before the block's own links are read, and the duplicate test below
    // ends a list that runs in a circle.
    if (!freeBlocks.count(f)) return testing::AssertionFailure() << "free list holds " << f << ", not a free block";
    if (!listed.insert(f).second) return testing::AssertionFailure() << "free list holds " << f << " twice";
    if (poolBlock(pool, f)->freePrev != freePrev) {
      return testing::AssertionFailure() << "free block " << f << ": free previous " << poolBlock(pool, f)->freePrev
                                         << ", want " << freePrev;
    }
    freePrev = f;
  }
  // The listed blocks are distinct and all free, so equal counts mean that both sets are the same.
  if (listed.size() != freeBlocks.size()) {
    return testing::AssertionFailure() << freeBlocks.size() << " free blocks, " << listed.size() << " on the free list";
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult checkRunStore(const BitmapDesc* desc) {
  const auto* store = static_cast<const RunStore*>(desc->pStorage);
  testing::AssertionResult pool = checkRunPool(store->pool);
  if (!pool) return pool;
  std::set<uint32_t> owned;
  for (int32_t row = 0; row < desc->height; ++row) {
    const RowEntry& entry = store->rows[row];
    // Offset 0 marks a row without a block; it is passed over and owns nothing.
    if (entry.offset == 0) continue;
    if (!owned.insert(entry.offset).second) {
      return testing::AssertionFailure() << "row " << row << ": block " << entry.offset << " owned twice";
    }
    const RunPoolBlock* block = poolBlock(store->pool, entry.offset);
    if (!block->inUse) return testing::AssertionFailure() << "row " << row << ": block " << entry.offset << " is free";
    // A run takes 2 bytes, so 3 runs need 6, which a block of 8 holds because data sizes are
    // multiples of 4.
    if (entry.count < 1 || block->dataSize < 2 * uint64_t{entry.count}) {
      return testing::AssertionFailure() << "row " << row << ": " << entry.count << " runs in " << block->dataSize
                                         << " bytes";
    }
    const auto* runs = static_cast<const uint16_t*>(poolData(store->pool, entry.offset));
    uint64_t pixels = 0;
    for (uint32_t i = 0; i < entry.count; ++i) pixels += runs[i];
    if (pixels != static_cast<uint64_t>(desc->width)) {
      return testing::AssertionFailure() << "row " << row << ": runs add up to " << pixels << ", width " << desc->width;
    }
  }
  size_t inUse = 0;
  for (uint32_t x = POOL_FIRST_BLOCK; x; x = poolBlock(store->pool, x)->next) {
    if (poolBlock(store->pool, x)->inUse) ++inUse;
  }
  // Owned offsets are distinct, so a surplus of blocks in use means that some block belongs to no
  // row.
  if (inUse != owned.size()) {
    return testing::AssertionFailure() << inUse << " blocks in use, " << owned.size() << " owned by rows";
  }
  return testing::AssertionSuccess();
}

}  // namespace pntg::test
