// Busy-wait locks on one 32-bit counter each: acquire increments and holds
// the lock when the result is 1, otherwise undoes its increment, yields the
// processor and tries again. Not re-entrant: no path takes a lock its own
// thread holds.
#pragma once

#include <cstdint>

#include "pntg/os_thread.h"

namespace pntg {

inline void spinAcquire(volatile int32_t* counter) {
  while (osInterlockedIncrement(counter) != 1) {
    osInterlockedDecrement(counter);
    osYield();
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
