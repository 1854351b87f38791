// The run pool: first fit over a last-freed-first free list, splitting of
// large blocks, merging of free neighbours, growth in POOL_STEP steps.
// Layout and invariants are described in pntg/run_pool.h.
#include "pntg/run_pool.h"

#include <cstring>

#include "pntg/heap.h"
#include "runtime/checked_size.h"

namespace {

// The largest pool size a 32-bit size field and offsets can hold.
constexpr uint32_t kMaxPoolSize = UINT32_MAX - POOL_STEP + 1;

RunPoolBlock* at(RunPool* pool, uint32_t offset) { return poolBlock(pool, offset); }

// Puts X at the head of the free list and marks it free.
void freeListPush(RunPool* pool, uint32_t x) {
  RunPoolBlock* block = at(pool, x);
  block->freePrev = 0;
  block->freeNext = pool->freeHead;
  if (pool->freeHead) at(pool, pool->freeHead)->freePrev = x;
  pool->freeHead = x;
  block->inUse = 0;
}

void freeListRemove(RunPool* pool, uint32_t x) {
  RunPoolBlock* block = at(pool, x);
  if (block->freePrev) {
    at(pool, block->freePrev)->freeNext = block->freeNext;
  } else {
    pool->freeHead = block->freeNext;
  }
  if (block->freeNext) at(pool, block->freeNext)->freePrev = block->freePrev;
}

// The first block on the free list with at least `size` data bytes, or 0.
uint32_t poolFirstFit(RunPool* pool, uint32_t size) {
  for (uint32_t x = pool->freeHead; x; x = at(pool, x)->freeNext) {
    if (at(pool, x)->dataSize >= size) return x;
  }
  return 0;
}

// Joins X with the block after it when that one is free.
void poolMergeNext(RunPool* pool, uint32_t x) {
  RunPoolBlock* block = at(pool, x);
  uint32_t n = block->next;
  if (!n || at(pool, n)->inUse) return;
  RunPoolBlock* next = at(pool, n);
  if (pool->lastBlock == n) pool->lastBlock = x;
  block->next = next->next;
  if (next->next) at(pool, next->next)->prev = x;
  block->dataSize += next->dataSize + POOL_BLOCK_HEADER;
  freeListRemove(pool, n);
}

// Gives the bytes of X beyond `size` to a new free block, unless they would
// not make a block with data of its own (24 bytes or less): X keeps those.
void poolSplit(RunPool* pool, uint32_t x, uint32_t size) {
  RunPoolBlock* block = at(pool, x);
  if (uint64_t{block->dataSize} <= uint64_t{size} + POOL_BLOCK_HEADER) return;
  uint32_t r = x + POOL_BLOCK_HEADER + size;
  RunPoolBlock* rest = at(pool, r);
  rest->dataSize = block->dataSize - size - POOL_BLOCK_HEADER;
  block->dataSize = size;
  rest->prev = x;
  rest->next = block->next;
  if (block->next) at(pool, block->next)->prev = r;
  block->next = r;
  if (pool->lastBlock == x) pool->lastBlock = r;
  freeListPush(pool, r);
  poolMergeNext(pool, r);
}

// Enlarges the pool so that its last block is free with at least `size`
// data bytes. 0 (the pool as it was) when the size cannot be had.
int32_t poolGrow(RunPool** poolRef, uint32_t size) {
  RunPool* pool = *poolRef;
  uint32_t l = pool->lastBlock;
  const RunPoolBlock* last = at(pool, l);
  const pntg::CheckedSize needed = last->inUse ? pntg::CheckedSize(pool->poolSize).plus(size).plus(POOL_BLOCK_HEADER)
                                               : pntg::CheckedSize(pool->poolSize).plus(size - last->dataSize);
  const pntg::CheckedSize newSize =
      needed.ok() ? pntg::CheckedSize(pntg::divideRoundingUp(needed.value(), POOL_STEP)).times(POOL_STEP) : needed;
  if (!newSize.within(kMaxPoolSize)) return 0;
  auto* grown = static_cast<RunPool*>(heapRealloc(pool, newSize.value()));
  if (!grown) return 0;
  pool = grown;
  uint32_t oldSize = pool->poolSize;
  pool->poolSize = newSize.value();
  RunPoolBlock* lastBlock = at(pool, l);
  if (!lastBlock->inUse) {
    lastBlock->dataSize = pool->poolSize - l - POOL_BLOCK_HEADER;
  } else {
    uint32_t k = oldSize;  // the old end of the pool
    RunPoolBlock* added = at(pool, k);
    added->prev = l;
    added->next = 0;
    added->dataSize = pool->poolSize - k - POOL_BLOCK_HEADER;
    lastBlock->next = k;
    freeListPush(pool, k);
    pool->lastBlock = k;
  }
  *poolRef = pool;
  return 1;
}

// Bytes rounded up to a multiple of 4; false when that does not fit 32 bits.
bool roundedSize(uint32_t bytes, uint32_t* size) {
  const pntg::CheckedSize padded = pntg::CheckedSize(bytes).plus(3);
  if (!padded.ok()) return false;
  *size = padded.value() & ~3u;
  return true;
}

}  // namespace

extern "C" RunPool* poolCreate(const BitmapDesc* desc) {
  // An eighth of the packed size is room for the runs of a typical page.
  const pntg::CheckedSize packed = pntg::CheckedSize(uint32_t(desc->bytesPerLine)).times(uint32_t(desc->height));
  uint32_t size = packed.ok() && packed.value() / 8 + sizeof(RunPool) <= POOL_STEP ? POOL_STEP : POOL_LARGE;
  auto* pool = static_cast<RunPool*>(heapAllocZero(size));
  if (!pool) return nullptr;
  pool->poolSize = size;
  RunPoolBlock* first = at(pool, POOL_FIRST_BLOCK);
  first->prev = 0;
  first->next = 0;
  first->dataSize = size - POOL_FIRST_BLOCK - POOL_BLOCK_HEADER;
  freeListPush(pool, POOL_FIRST_BLOCK);
  pool->lastBlock = POOL_FIRST_BLOCK;
  return pool;
}

extern "C" void poolDestroy(RunPool* pool) { heapFree(pool); }

extern "C" uint32_t poolAlloc(RunPool** poolRef, uint32_t bytes) {
  uint32_t size;
  if (!roundedSize(bytes, &size)) return 0;
  uint32_t x = poolFirstFit(*poolRef, size);
  if (!x) {
    if (!poolGrow(poolRef, size)) return 0;
    x = poolFirstFit(*poolRef, size);
  }
  RunPool* pool = *poolRef;
  at(pool, x)->inUse = 1;
  poolSplit(pool, x, size);
  freeListRemove(pool, x);
  return x;
}

extern "C" void poolFree(RunPool* pool, uint32_t x) {
  freeListPush(pool, x);
  poolMergeNext(pool, x);
  uint32_t p = at(pool, x)->prev;
  if (p && !at(pool, p)->inUse) poolMergeNext(pool, p);
}

extern "C" uint32_t poolRealloc(RunPool** poolRef, uint32_t x, uint32_t bytes) {
  uint32_t size;
  if (!roundedSize(bytes, &size)) return 0;
  RunPool* pool = *poolRef;
  RunPoolBlock* block = at(pool, x);
  if (size <= block->dataSize) {
    poolSplit(pool, x, size);
    return x;
  }
  uint32_t n = block->next;
  if (n && !at(pool, n)->inUse && uint64_t{at(pool, n)->dataSize} + block->dataSize + POOL_BLOCK_HEADER >= size) {
    poolMergeNext(pool, x);
    poolSplit(pool, x, size);
    return x;
  }
  uint32_t y = poolAlloc(poolRef, size);
  if (!y) return 0;
  pool = *poolRef;
  std::memcpy(poolData(pool, y), poolData(pool, x), at(pool, x)->dataSize);
  poolFree(pool, x);
  return y;
}
