// Failure injection points of the OS layer (see pntg/os_hooks.h).
#include "pntg/os_hooks.h"

#include <atomic>
#include <mutex>

namespace {

struct FailPoint {
  int32_t callsUntilFailure = 0;  // 0: disarmed; 1: the next call fails
  int32_t failuresLeft = 0;       // -1: every call from then on
};

std::mutex hookMutex;
FailPoint points[OS_FAIL_POINT_COUNT];
// Lets osShouldFail return without the mutex while nothing is armed. It can stay true after a
// failing stretch has run out, until osFailNth or osFailReset sets it again; that costs a lock,
// not a wrong answer.
std::atomic<bool> anyArmed{false};

struct Limit {
  // Kept apart from the value so that a limit of 0 differs from no limit.
  bool set = false;
  uint64_t value = 0;
};
Limit limits[OS_LIMIT_COUNT];

}  // namespace

extern "C" void osFailNth(OsFailPoint point, int32_t nth, int32_t count) {
  if (point < 0 || point >= OS_FAIL_POINT_COUNT) return;
  std::lock_guard<std::mutex> guard(hookMutex);
  points[point] = {nth, nth > 0 ? count : 0};
  bool armed = false;
  for (const FailPoint& p : points) armed = armed || p.callsUntilFailure > 0;
  anyArmed = armed;
}

extern "C" void osFailReset(void) {
  std::lock_guard<std::mutex> guard(hookMutex);
  for (FailPoint& p : points) p = {};
  anyArmed = false;
  for (Limit& l : limits) l = {};
}

extern "C" int32_t osShouldFail(OsFailPoint point) {
  if (!anyArmed.load(std::memory_order_relaxed)) return 0;
  if (point < 0 || point >= OS_FAIL_POINT_COUNT) return 0;
  std::lock_guard<std::mutex> guard(hookMutex);
  FailPoint& p = points[point];
  if (p.callsUntilFailure == 0) return 0;
  // With nth 3 and count 2, two calls pass as the counter goes 3, 2, 1. It stays at 1 while calls
  // three and four fail, and the second failure sets it to 0, which disarms the point.
  if (p.callsUntilFailure > 1) {
    --p.callsUntilFailure;
    return 0;
  }
  // This call is inside the failing stretch.
  if (p.failuresLeft > 0 && --p.failuresLeft == 0) p.callsUntilFailure = 0;
  return 1;
}

extern "C" void osLimitSet(OsLimit limit, uint64_t value) {
  if (limit < 0 || limit >= OS_LIMIT_COUNT) return;
  std::lock_guard<std::mutex> guard(hookMutex);
  limits[limit] = {true, value};
}

extern "C" void osLimitClear(OsLimit limit) {
  if (limit < 0 || limit >= OS_LIMIT_COUNT) return;
  std::lock_guard<std::mutex> guard(hookMutex);
  limits[limit] = {};
}

// Leaves *value untouched when it returns 0, so the result must be checked before the value is
// read.
extern "C" int32_t osLimitGet(OsLimit limit, uint64_t* value) {
  if (limit < 0 || limit >= OS_LIMIT_COUNT) return 0;
  std::lock_guard<std::mutex> guard(hookMutex);
  if (!limits[limit].set) return 0;
  *value = limits[limit].value;
  return 1;
}
