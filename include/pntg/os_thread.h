/* OS layer: thread identity, interlocked counters, the main module. */
#ifndef PNTG_OS_THREAD_H
#define PNTG_OS_THREAD_H

#include "pntg/abi.h"

PNTG_EXTERN_C_BEGIN

/* A 32-bit identifier of the calling thread, unique among live threads. */
uint32_t osCurrentThreadId(void);
/* Atomically adds or subtracts 1 and returns the new value. */
int32_t osInterlockedIncrement(volatile int32_t* counter);
int32_t osInterlockedDecrement(volatile int32_t* counter);
/* Gives the processor to another thread. */
void osYield(void);
/* The handle of the process's main module (never 0). */
uint32_t osModuleHandle(void);

PNTG_EXTERN_C_END

#endif
