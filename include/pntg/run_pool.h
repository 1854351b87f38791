/* RunPool: the private allocator that holds the run sequences of a
 * compressed bitmap's rows.
 *
 * The pool is one heap block carved into variable-sized blocks. Every link
 * inside it and every reference from outside is a byte offset from the
 * pool's first byte, so the pool can be enlarged by a reallocation that
 * moves it without any fix-up. Layout (all fields 32-bit little-endian):
 *
 *   0   RunPool header: pool size, last block, free head
 *   12  first block: RunPoolBlock header (24 bytes), then its data
 *   ..  blocks follow one another without gaps; the last ends at pool size
 *
 * A block is named by the offset of its header; 0 names none. Free blocks
 * are on a doubly linked free list (pushed at the head, so last freed first)
 * and are merged with free physical neighbours, so no two neighbours are
 * ever both free. Allocation is first fit over the free list; the pool only
 * grows, in steps of POOL_STEP. Data sizes are multiples of 4, so every
 * header is 32-bit aligned: the records need no packing to keep their layout. */
#ifndef PNTG_RUN_POOL_H
#define PNTG_RUN_POOL_H

#include "pntg/abi.h"
#include "pntg/bitmap_desc.h"

PNTG_EXTERN_C_BEGIN

/* Growth step and the sizes a pool starts with. */
#define POOL_STEP 0x40000u   /* 256 KB */
#define POOL_LARGE 0x400000u /* 4 MB, first size for large bitmaps */

typedef struct RunPool {
  uint32_t poolSize;  /* 0 bytes in the pool, a multiple of POOL_STEP */
  uint32_t lastBlock; /* 4 offset of the physically last block */
  uint32_t freeHead;  /* 8 first block on the free list, 0 when empty */
} RunPool;
PNTG_SIZE(RunPool, 12);
PNTG_OFFSET(RunPool, poolSize, 0);
PNTG_OFFSET(RunPool, lastBlock, 4);
PNTG_OFFSET(RunPool, freeHead, 8);

typedef struct RunPoolBlock {
  uint32_t prev;     /*  0 physically preceding block, 0 for the first */
  uint32_t next;     /*  4 physically following block, 0 for the last */
  uint32_t inUse;    /*  8 1 allocated, 0 free */
  uint32_t freePrev; /* 12 preceding block on the free list, 0 for the head */
  uint32_t freeNext; /* 16 following block on the free list, 0 for the tail */
  uint32_t dataSize; /* 20 bytes of data after the header, a multiple of 4 */
} RunPoolBlock;
PNTG_SIZE(RunPoolBlock, 24);
PNTG_OFFSET(RunPoolBlock, prev, 0);
PNTG_OFFSET(RunPoolBlock, next, 4);
PNTG_OFFSET(RunPoolBlock, inUse, 8);
PNTG_OFFSET(RunPoolBlock, freePrev, 12);
PNTG_OFFSET(RunPoolBlock, freeNext, 16);
PNTG_OFFSET(RunPoolBlock, dataSize, 20);

/* Offset of the first block; bytes of a block header. */
#define POOL_FIRST_BLOCK 12u
#define POOL_BLOCK_HEADER 24u

/* A pool sized for the bitmap: 256 KB while bytesPerLine * height / 8 + 12
 * fits in it, else 4 MB; one free block covers it. Null when memory is short. */
RunPool* poolCreate(const BitmapDesc* desc);
void poolDestroy(RunPool* pool);
/* A block of at least `bytes` (rounded up to 4), or 0 when the pool cannot
 * grow. `pool` is the caller's reference, updated when the pool moves. */
uint32_t poolAlloc(RunPool** pool, uint32_t bytes);
void poolFree(RunPool* pool, uint32_t block);
/* Resizes a block: shrinking keeps it in place, growing keeps it in place
 * when the next block is free and large enough, else moves the data to a new
 * block. The block's offset, or 0 with the old block unchanged. */
uint32_t poolRealloc(RunPool** pool, uint32_t block, uint32_t bytes);

PNTG_EXTERN_C_END

#ifdef __cplusplus
/* The header of block `offset`, and the data behind it. */
inline RunPoolBlock* poolBlock(RunPool* pool, uint32_t offset) {
  return reinterpret_cast<RunPoolBlock*>(reinterpret_cast<uint8_t*>(pool) + offset);
}
inline const RunPoolBlock* poolBlock(const RunPool* pool, uint32_t offset) {
  return reinterpret_cast<const RunPoolBlock*>(reinterpret_cast<const uint8_t*>(pool) + offset);
}
inline void* poolData(RunPool* pool, uint32_t offset) {
  return reinterpret_cast<uint8_t*>(pool) + offset + POOL_BLOCK_HEADER;
}
inline const void* poolData(const RunPool* pool, uint32_t offset) {
  return reinterpret_cast<const uint8_t*>(pool) + offset + POOL_BLOCK_HEADER;
}
#endif

#endif
