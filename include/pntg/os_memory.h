/* OS layer: movable shareable global memory, anonymous memory mappings and
 * the memory status.
 *
 * Global memory is addressed by handle; a block has an address only while it
 * is locked. Locks are counted: every osGlobalLock is matched by an
 * osGlobalUnlock. Blocks are zero-filled when made and never move here, but
 * callers must not rely on that: an address is valid only while locked.
 *
 * A mapping is an object of committed, zero-filled read-write pages; a view
 * maps the whole object. The pages live until the handle is closed
 * (osCloseHandle) and every view is unmapped, in either order. Views of one
 * object share its pages and, in this layer, its address too. */
#ifndef PNTG_OS_MEMORY_H
#define PNTG_OS_MEMORY_H

#include "pntg/abi.h"

PNTG_EXTERN_C_BEGIN

/* osGlobalAlloc flags. Every block here is movable and shareable and starts
 * zero-filled; the flags are accepted as a caller states them. */
enum { OS_GMEM_MOVEABLE = 0x0002, OS_GMEM_ZEROINIT = 0x0040, OS_GMEM_DDESHARE = 0x2000 };

/* A global-memory handle, or 0 when memory is short. */
uint32_t osGlobalAlloc(uint32_t flags, uint32_t bytes);
/* Locks the block and returns its address, or null for a bad handle or when
 * the lock fails (the lock count is then unchanged). */
void* osGlobalLock(uint32_t handle);
/* Counts one lock off; the locks still held (0 once unlocked, and 0 for a
 * block that was not locked or a bad handle). */
int32_t osGlobalUnlock(uint32_t handle);
/* The handle of a block from the address a lock returned, or 0. */
uint32_t osGlobalHandle(const void* address);
/* Frees the block, locked or not. 0 on success, the handle for a bad one. */
uint32_t osGlobalFree(uint32_t handle);
/* Bytes of the block, 0 for a bad handle. */
uint32_t osGlobalSize(uint32_t handle);

/* osCreateMapping page protection and section attributes. */
enum { OS_PAGE_READWRITE = 0x04, OS_SEC_COMMIT = 0x08000000, OS_SEC_NOCACHE = 0x10000000 };
/* osMapView access. */
enum { OS_FILE_MAP_WRITE = 0x2 };

/* A mapping object of `bytes` zero-filled pages, or 0 (no memory, a size of
 * 0, or protection without OS_PAGE_READWRITE). Closed with osCloseHandle. */
uint32_t osCreateMapping(uint32_t protect, uint32_t bytes);
/* A view of the whole object, or null. */
void* osMapView(uint32_t mapping, uint32_t access);
/* 1 when the address was a view and is unmapped, else 0. */
int32_t osUnmapView(const void* view);

/* The memory status. Figures above 32 bits saturate at 0xFFFFFFFF. */
typedef struct PNTG_PACKED OsMemoryStatus {
  uint32_t dwLength;        /*  0 32, set by the caller */
  uint32_t dwMemoryLoad;    /*  4 percent of physical memory in use */
  uint32_t dwTotalPhys;     /*  8 */
  uint32_t dwAvailPhys;     /* 12 */
  uint32_t dwTotalPageFile; /* 16 */
  uint32_t dwAvailPageFile; /* 20 */
  uint32_t dwTotalVirtual;  /* 24 address space of the process */
  uint32_t dwAvailVirtual;  /* 28 */
} OsMemoryStatus;
PNTG_SIZE(OsMemoryStatus, 32);
PNTG_OFFSET(OsMemoryStatus, dwAvailPhys, 12);
PNTG_OFFSET(OsMemoryStatus, dwAvailPageFile, 20);

void osGlobalMemoryStatus(OsMemoryStatus* status);

/* Global-memory blocks and mapping objects alive now, for tests that check
 * an operation left nothing behind. */
uint32_t osGlobalLiveCount(void);
uint32_t osMappingLiveCount(void);

PNTG_EXTERN_C_END

#endif
