// The busy-wait lock: threads that take it by turns never overlap, and the
// counter is back at 0 once every holder has let go.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "context/spin_lock.h"

TEST(SpinLock, HoldersNeverOverlap) {
  pntg::LockWord lock;
  int32_t shared = 0;  // changed only under the lock, without atomics
  int32_t inside = 0;  // holders at once, as the holders see it
  int32_t overlaps = 0;
  constexpr int kThreads = 8, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        pntg::SpinGuard guard(&lock.counter);
        if (++inside != 1) ++overlaps;
        ++shared;
        --inside;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared, kThreads * kRounds);
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(lock.counter, 0);
}
