/* OS layer: thread identity, interlocked counters, the main module. */
#ifndef PNTG_OS_THREAD_H
#define PNTG_OS_THREAD_H

#include "pntg/abi.h"

PNTG_EXTERN_C_BEGIN

/* A 32-bit identifier of the calling thread, unique among live threads; the
 * system gives it again to later threads once the thread has ended. */
uint32_t osCurrentThreadId(void);
/* An identity of the calling thread that no other thread of the process ever
 * has, before or after (never 0). */
uint64_t osCurrentThreadIdentity(void);

/* Thread-local slots with an end-of-thread callback: osFlsAlloc makes a slot
 * (OS_FLS_NONE when none can be had); a thread that stores a non-null value
 * in it has the callback called with that value when it ends. osFlsFree gives
 * the slot up; no callback of it runs afterwards. */
typedef void(PNTG_CDECL* OsFlsCallback)(void* value);
#define OS_FLS_NONE 0xFFFFFFFFu
uint32_t osFlsAlloc(OsFlsCallback callback);
int32_t osFlsSetValue(uint32_t slot, void* value);
void osFlsFree(uint32_t slot);
/* Atomically adds or subtracts 1 and returns the new value. Inline, as the
 * system's own interlocked operations are: each is one locked instruction,
 * and a call into the library around it would lengthen every lock hold. */
static inline int32_t osInterlockedIncrement(volatile int32_t* counter) {
  return __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
}
static inline int32_t osInterlockedDecrement(volatile int32_t* counter) {
  return __atomic_sub_fetch(counter, 1, __ATOMIC_SEQ_CST);
}
/* Gives the processor to another thread. */
void osYield(void);
/* The handle of the process's main module (never 0). */
uint32_t osModuleHandle(void);

PNTG_EXTERN_C_END

#endif
