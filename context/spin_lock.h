// Busy-wait locks on one 32-bit counter each: acquire increments and holds
// the lock when the result is 1, otherwise undoes its increment and tries
// again. Not re-entrant: no path takes a lock its own thread holds.
//
// A waiter does not hammer the word with interlocked operations, each of
// which takes the word's cache line away from the holder: it reads the word
// until it sees 0 (reads share the line), pausing between reads, and waits
// twice as long after each failed try up to a limit, so that waiters of a
// busy lock fall out of step instead of all retrying at once. A wait that
// stays long gives up the processor, so that a holder that was preempted
// can run.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "pntg/os_thread.h"

namespace pntg {

namespace spin {
constexpr uint32_t kFirstPauses = 4;
constexpr uint32_t kMostPauses = 64;
}  // namespace spin

// A lock's counter alone on its cache line: taking the lock then never takes
// the line away from threads that only read a neighbouring variable.
struct alignas(64) LockWord {
  volatile int32_t counter = 0;
};

inline void spinAcquire(volatile int32_t* counter) {
  uint32_t pauses = spin::kFirstPauses;
  while (osInterlockedIncrement(counter) != 1) {
    osInterlockedDecrement(counter);
    do {
      if (pauses > spin::kMostPauses) {
        osYield();
      } else {
        for (uint32_t i = 0; i < pauses; ++i) _mm_pause();
        pauses *= 2;
      }
    } while (__atomic_load_n(counter, __ATOMIC_RELAXED) != 0);
  }
}

inline void spinRelease(volatile int32_t* counter) { osInterlockedDecrement(counter); }

// Holds a spin lock for a scope.
class SpinGuard {
 public:
  explicit SpinGuard(volatile int32_t* counter) : counter_(counter) { spinAcquire(counter_); }
  ~SpinGuard() { spinRelease(counter_); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;

 private:
  volatile int32_t* counter_;
};

}  // namespace pntg
