// The heap wrapper: the C runtime heap behind one set of functions with a
// failure-injection hook.
#include "pntg/heap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Hands allocation requests to the C heap after countAllocation has counted them and decided
// whether to fail them on purpose. heapFailNth sets up that failure under hookMutex, and the
// atomic armed flag lets ordinary calls skip the lock.
std::atomic<bool> armed{false};
std::atomic<uint32_t> allocations{0};
std::mutex hookMutex;
int32_t callsUntilFailure = 0;
int32_t failuresLeft = 0;

// Counts one allocation and says whether it is to fail.
bool countAllocation() {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (!armed.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> guard(hookMutex);
  // Another thread may have used up the failures between the armed test and the lock.
  if (callsUntilFailure == 0) return false;
  if (callsUntilFailure > 1) {
    --callsUntilFailure;
    return false;
  }
  // The counter rests at 1 while failing: heapFailNth(3, 2) passes two calls, fails the third and
  // fourth, then disarms. A count of 0 never disarms here, so failures last until the next
  // heapFailNth.
  if (failuresLeft > 0 && --failuresLeft == 0) {
    callsUntilFailure = 0;
    armed = false;
  }
  return true;
}

}  // namespace

extern "C" void* heapAlloc(uint32_t bytes) {
  if (countAllocation()) return nullptr;
  return std::malloc(bytes ? bytes : 1);
}

extern "C" void* heapAllocZero(uint32_t bytes) {
  if (countAllocation()) return nullptr;
  return std::calloc(1, bytes ? bytes : 1);
}

extern "C" void* heapAllocZeroLines(uint32_t bytes) {
  constexpr uint32_t kLineBytes = 64;
  if (countAllocation() || bytes > UINT32_MAX - kLineBytes) return nullptr;
  // 65 bytes take two lines, 128 bytes; the bound above keeps the rounding sum from wrapping.
  const uint32_t lines = bytes ? (bytes + kLineBytes - 1) / kLineBytes : 1;
  void* block = std::aligned_alloc(kLineBytes, lines * kLineBytes);
  if (block) std::memset(block, 0, lines * kLineBytes);
  return block;
}

extern "C" void* heapRealloc(void* block, uint32_t bytes) {
  // An injected failure leaves the old block allocated, as a failed realloc does.
  if (countAllocation()) return nullptr;
  return std::realloc(block, bytes ? bytes : 1);
}

extern "C" void heapFree(void* block) { std::free(block); }

extern "C" void heapFailNth(int32_t nth, int32_t count) {
  std::lock_guard<std::mutex> guard(hookMutex);
  callsUntilFailure = nth > 0 ? nth : 0;
  failuresLeft = nth > 0 ? count : 0;
  armed = callsUntilFailure > 0;
}

extern "C" uint32_t heapAllocationCount(void) { return allocations.load(); }
