// Many host threads, each with its own redirected I/O, calling fltInfo at
// once: every result is right and no call ever runs another thread's
// functions.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/memory_io.h"
#include "support/module.h"

namespace {

// A host's files that also record which thread called them.
struct ThreadFiles : pntg::test::MemoryFiles {
  std::thread::id owner;
  std::atomic<int> foreignCalls{0};
};

std::vector<uint8_t> fileFor(int thread) {
  std::vector<uint8_t> b(600, 0);
  if (thread % 2 == 0) b[3] = 2;  // bare version 2: accepted
  else b[3] = 3;                  // version 3: refused
  return b;
}

int32_t PNTG_CDECL checkingRead(int32_t h, void* buf, uint32_t count, void* user) {
  auto* files = static_cast<ThreadFiles*>(user);
  if (std::this_thread::get_id() != files->owner) ++files->foreignCalls;
  return files->settings().readFn(h, buf, count, user);
}

TEST(Concurrency, ThirtyTwoThreadsKeepTheirOwnIo) {
  constexpr int kThreads = 32;
  constexpr int kCalls = 2000;
  const auto& module = pntg::test::filterModule();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0}, foreign{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ThreadFiles files;
      files.owner = std::this_thread::get_id();
      files.put("f", fileFor(t));
      HostSettings settings = files.settings();
      settings.readFn = checkingRead;
      int32_t want = t % 2 == 0 ? SUCCESS : ERR_FILE_FORMAT;
      for (int i = 0; i < kCalls; ++i) {
        FileInfo info{};
        InfoParams params = infoParamsFor(files.openHandle("f"), &info, &settings);
        if (module.info(&params) != want) ++wrong;
        if (want == SUCCESS && info.imageSize != 51840) ++wrong;
      }
      foreign += files.foreignCalls;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(foreign, 0);
}

}  // namespace
