/* Storage of a BitmapDesc: allocation of its pixel storage, locking of
 * movable global memory, and release of every storage kind.
 *
 *   kind              flags (with BMP_ALLOCATED)   hStorage     pStorage
 *   single mapping    MEMORY                       mapping      first pixel (32-aligned)
 *   tiles             MEMORY | TILED               none         TileTable
 *   run-length rows   MEMORY | COMPRESSED          none         RunStore
 *   no storage        MEMORY | NO_STORAGE          none         none
 *   global memory     MEMORY | GLOBAL (| LOCKED)   global mem   locked address + alignOffset
 *   temporary file    DISK                         file         heap-held file name
 *
 * The last two are made by the host; this code locks and releases them. */
#ifndef PNTG_STORAGE_H
#define PNTG_STORAGE_H

#include "pntg/abi.h"
#include "pntg/bitmap_desc.h"

PNTG_EXTERN_C_BEGIN

/* bmpAlloc modes. */
enum {
  ALLOC_AUTO = 1,          /* single mapping, then tiles */
  ALLOC_NONE = 2,          /* no storage */
  ALLOC_TILED = 4,         /* tiles only */
  ALLOC_SINGLE = 8,        /* single mapping only */
  ALLOC_AUTO_128 = 128,    /* as ALLOC_AUTO */
  ALLOC_AUTO_256 = 256,    /* as ALLOC_AUTO */
  ALLOC_COMPRESSED = 0x200 /* 1-bit: run-length rows; other depths: bit dropped */
};

/* The tile table of tiled storage (in a gmemAlloc block). Row r lies in tile
 * r / rowsPerTile at byte (r % rowsPerTile) * bytesPerLine of its view. */
typedef struct PNTG_PACKED TileEntry {
  OsHandle mapping;
  void* view;
} TileEntry;
typedef struct PNTG_PACKED TileTable {
  int32_t count;
  int32_t rowsPerTile;
  TileEntry tiles[1]; /* count entries */
} TileTable;
PNTG_OFFSET(TileTable, tiles, 8);

/* Bytes of a tiled storage table for n tiles. */
#define TILE_TABLE_BYTES(n) (8u * (uint32_t)(n) + 8u)
/* Size of the first tile attempt. */
#define TILE_BYTES_MAX 0x4000000u

/* SUCCESS, ERR_BAD_SIZE (dataSize 0), ERR_INV_PARAM (mode), ERR_NOMEM. */
int32_t bmpAlloc(BitmapDesc* desc, uint32_t mode);
/* Releases storage, palette, display state and owned tables. */
void bmpFree(BitmapDesc* desc);
/* keepAttached 0: palette and display state are detached (set to none) first. SUCCESS. */
int32_t bmpRelease(BitmapDesc* desc, int32_t keepAttached);
/* Locks global-memory storage; returns 1 if it was locked already, else 0. */
uint32_t bmpLock(BitmapDesc* desc);
/* earlier 0: unlocks locked global-memory storage; non-zero: nothing. */
void bmpUnlock(BitmapDesc* desc, uint32_t earlier);

/* A locked movable shareable global-memory block, or null. */
void* gmemAlloc(uint32_t bytes);
/* Unlocks and frees a gmemAlloc block. 0. */
int32_t gmemFree(void* block);

/* One anonymous committed read-write mapping of `bytes` (plus 31 and aligned
 * to 32 when `alignment` is given). 1 or 0. */
int32_t mapCreate(uint32_t bytes, OsHandle* handle, void** view, int32_t* alignment);
void mapRelease(OsHandle handle, void* view, int32_t alignOffset);
/* Tiled storage: 1 or -1. */
int32_t tilesAlloc(BitmapDesc* desc);
int32_t tilesTry(BitmapDesc* desc, uint32_t tileBytes);
/* 1 when available physical memory plus page file covers `bytes`. */
int32_t memAvailable(uint32_t bytes);
/* Releases a host-made DisplayState; ERR_INV_PARAM for none, else SUCCESS. */
int32_t displayStateRelease(void* state);

/* Byte offsets of the DisplayState fields this code releases. */
enum {
  DISPLAY_GDI_0 = 0,
  DISPLAY_GDI_32 = 32,
  DISPLAY_GDI_36 = 36,
  DISPLAY_RECT = 100,
  DISPLAY_COUNT_116 = 116,
  DISPLAY_BLOCK_120 = 120,
  DISPLAY_COUNT_124 = 124,
  DISPLAY_BLOCK_128 = 128,
  DISPLAY_STATE_MIN_BYTES = 132
};

PNTG_EXTERN_C_END

/* C++ guard for a bmpLock/bmpUnlock pair. */
#ifdef __cplusplus
namespace pntg {
class LockGuard {
 public:
  explicit LockGuard(BitmapDesc* desc) : desc_(desc), earlier_(bmpLock(desc)) {}
  ~LockGuard() { bmpUnlock(desc_, earlier_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  BitmapDesc* desc_;
  uint32_t earlier_;
};
}  // namespace pntg
#endif

#endif
