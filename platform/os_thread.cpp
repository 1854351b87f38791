// Thread identity, interlocked counters and the main module handle.
#include "pntg/os_thread.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The main module's handle: a fixed non-zero value, as the process has one.
constexpr uint32_t kMainModuleHandle = 0x00400000;
}  // namespace

extern "C" uint32_t osCurrentThreadId(void) {
  static thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

extern "C" int32_t osInterlockedIncrement(volatile int32_t* counter) {
  return __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

extern "C" int32_t osInterlockedDecrement(volatile int32_t* counter) {
  return __atomic_sub_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

extern "C" void osYield(void) { sched_yield(); }

extern "C" uint32_t osModuleHandle(void) { return kMainModuleHandle; }
