/* Failure injection for the OS layer: every call that obtains memory or an
 * object can be made to fail, so that every ERR_NOMEM path and every refusal
 * is reachable in a test. Settings are process-wide. */
#ifndef PNTG_OS_HOOKS_H
#define PNTG_OS_HOOKS_H

#include "pntg/abi.h"

PNTG_EXTERN_C_BEGIN

typedef enum OsFailPoint {
  OS_FAIL_FILE_OPEN,    /* osCreateFile */
  OS_FAIL_GLOBAL_ALLOC, /* osGlobalAlloc */
  OS_FAIL_GLOBAL_LOCK,  /* osGlobalLock yields no address */
  OS_FAIL_MAPPING,      /* osCreateMapping */
  OS_FAIL_MAP_VIEW,     /* osMapView */
  OS_FAIL_PALETTE,      /* osCreatePalette */
  OS_FAIL_WINDOW_CLASS, /* osRegisterClass */
  OS_FAIL_WINDOW,       /* osCreateWindow */
  OS_FAIL_HOTKEY,       /* osRegisterHotKey */
  OS_FAIL_POINT_COUNT
} OsFailPoint;

/* From the nth next call at `point` on (1 = the very next call), `count`
 * calls fail; count -1 fails every call from there on. nth 0 disarms. */
void osFailNth(OsFailPoint point, int32_t nth, int32_t count);

/* Disarms every failure point and every limit. */
void osFailReset(void);

/* Used by the layer itself: true when this call at `point` is to fail. */
int32_t osShouldFail(OsFailPoint point);

/* Limits and stand-in figures, for tests of paths that depend on how much
 * memory the system has: a set limit overrides what the layer would do or
 * report. osFailReset clears them all. */
typedef enum OsLimit {
  OS_LIMIT_MAPPING_BYTES,   /* osCreateMapping refuses objects larger than this */
  OS_LIMIT_AVAIL_PHYS,      /* available physical memory osGlobalMemoryStatus reports */
  OS_LIMIT_AVAIL_PAGE_FILE, /* available page file osGlobalMemoryStatus reports */
  OS_LIMIT_COUNT
} OsLimit;

void osLimitSet(OsLimit limit, uint64_t value);
void osLimitClear(OsLimit limit);
/* 1 with *value set when the limit is in force, else 0. */
int32_t osLimitGet(OsLimit limit, uint64_t* value);

PNTG_EXTERN_C_END

#endif
