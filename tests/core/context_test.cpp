// The registry and per-thread contexts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "filter/entry_frame.h"
#include "pntg/context.h"
#include "pntg/heap.h"
#include "pntg/os_thread.h"

namespace {

std::vector<void*> released;
void PNTG_CDECL recordRelease(void* value) { released.push_back(value); }

int32_t PNTG_CDECL openA(const char*, uint32_t, uint32_t, void*) { return 1001; }
int32_t PNTG_CDECL openB(const char*, uint32_t, uint32_t, void*) { return 2002; }

HostSettings settingsWith(IoOpenFn open, int32_t dither) {
  HostSettings s = hostSettingsWithIo(open, sysRead, sysWrite, sysSeek, sysClose, nullptr);
  s.defaultDither = dither;
  s.defaultXRes = 300;
  s.defaultYRes = 0;
  return s;
}

// Each test starts with an empty registry and no failure armed.
class Context : public ::testing::Test {
 protected:
  void SetUp() override {
    regReleaseAll();
    released.clear();
  }
  void TearDown() override {
    heapFailNth(0, 0);
    regReleaseAll();
  }
};

TEST_F(Context, NewThreadGetsTheDefaults) {
  std::thread([] {
    ThreadContext* c = ctxGet();
    EXPECT_NE(c, ctxFallback());
    EXPECT_EQ(c->openFn, sysOpen);
    EXPECT_EQ(c->readFn, sysRead);
    EXPECT_EQ(c->writeFn, sysWrite);
    EXPECT_EQ(c->seekFn, sysSeek);
    EXPECT_EQ(c->closeFn, sysClose);
    EXPECT_EQ(ctxGetDefaultDither(), 7);
    EXPECT_EQ(ctxGetDefaultXRes(), 150);
    EXPECT_EQ(ctxGetDefaultYRes(), 150);
    void* user = reinterpret_cast<void*>(1);
    EXPECT_EQ(ctxGetStatusCallback(&user), nullptr);
    EXPECT_EQ(user, nullptr);
  }).join();
}

TEST_F(Context, ThreadsKeepTheirOwnSettings) {
  std::atomic<int> ready{0};
  auto worker = [&](IoOpenFn open, int32_t dither, int32_t want) {
    HostSettings s = settingsWith(open, dither);
    EXPECT_EQ(ctxImportSettings(&s), 1);
    ++ready;
    while (ready < 2) std::this_thread::yield();
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(ioOpen("x", 0, 0), want);
      ASSERT_EQ(ctxGetDefaultDither(), dither);
    }
    EXPECT_EQ(ctxGetDefaultXRes(), 300);
    EXPECT_EQ(ctxGetDefaultYRes(), 0);  // copied as it stands
  };
  std::thread a(worker, openA, 3, 1001), b(worker, openB, 5, 2002);
  a.join();
  b.join();
  EXPECT_EQ(ctxCount(), 2);
}

TEST_F(Context, NullSettingsKeepWhatTheContextHolds) {
  std::thread([] {
    HostSettings s = settingsWith(openA, 3);
    ctxImportSettings(&s);
    EXPECT_EQ(ctxImportSettings(nullptr), 1);
    EXPECT_EQ(ioOpen("x", 0, 0), 1001);
  }).join();
}

TEST_F(Context, FinishedThreadKeepsItsContextUntilRelease) {
  std::thread([] { ctxGet(); }).join();
  EXPECT_EQ(ctxCount(), 1);
  regReleaseAll();
  EXPECT_EQ(ctxCount(), 0);
}

// A thread that ends leaves its context to the next new thread, made fresh:
// nothing of the ended thread's functions, user data or progress callback
// reaches it, and a host that starts thread after thread keeps one context.
TEST_F(Context, EndedThreadsContextIsReusedWithFreshDefaults) {
  ThreadContext* first = nullptr;
  std::thread([&] {
    HostSettings s = settingsWith(openA, 3);
    s.ioUserData = &first;
    ctxImportSettings(&s);
    ctxSetStatusCallback([](int32_t, void*) -> int32_t { return 1; }, &first);
    first = ctxGet();
  }).join();
  for (int i = 0; i < 50; ++i) {
    ThreadContext* got = nullptr;
    std::thread([&] {
      got = ctxGet();
      EXPECT_EQ(got->openFn, sysOpen);
      EXPECT_EQ(got->ioUserData, nullptr);
      EXPECT_EQ(ctxGetDefaultDither(), 7);
      EXPECT_EQ(ctxGetDefaultXRes(), 150);
      EXPECT_EQ(ctxGetStatusCallback(nullptr), nullptr);
      HostSettings s = settingsWith(openB, 5);
      ctxImportSettings(&s);
    }).join();
    EXPECT_EQ(got, first);
  }
  EXPECT_EQ(ctxCount(), 1);

  // A live thread's context is never handed on.
  std::atomic<bool> done{false};
  std::atomic<ThreadContext*> live{nullptr};
  std::thread holder([&] {
    live = ctxGet();
    while (!done) std::this_thread::yield();
  });
  while (!live) std::this_thread::yield();
  ThreadContext* other = nullptr;
  std::thread([&] { other = ctxGet(); }).join();
  done = true;
  holder.join();
  EXPECT_NE(other, live.load());
  EXPECT_EQ(ctxCount(), 2);
}

// The system gives the id of an ended thread to a later thread: that thread
// is still a new one and starts from the defaults.
TEST_F(Context, ThreadWithARecycledIdGetsTheDefaults) {
  uint32_t endedId = 0;
  std::thread([&] {
    HostSettings s = settingsWith(openA, 3);
    ctxImportSettings(&s);
    endedId = osCurrentThreadId();
  }).join();
  // Hold the ended thread's context with a live thread, so that the recycled
  // id cannot simply be handed a reused context.
  std::atomic<bool> done{false};
  std::thread holder([&] {
    ctxGet();
    while (!done) std::this_thread::yield();
  });
  bool cameRound = false;
  for (int i = 0; i < 70000 && !cameRound; ++i) {
    std::thread([&] {
      if (osCurrentThreadId() != endedId) return;
      cameRound = true;
      EXPECT_NE(ioOpen("x", 0, 0), 1001);
      EXPECT_EQ(ctxGetDefaultDither(), 7);
    }).join();
  }
  done = true;
  holder.join();
  if (!cameRound) GTEST_SKIP() << "the system did not give the id out again";
}

TEST_F(Context, RegistrySlotsAndEntries) {
  ClientSlot* slot = regAddSlot(recordRelease);
  ASSERT_NE(slot, nullptr);
  int a = 0, b = 0;
  EXPECT_EQ(regGetEntry(slot), nullptr);
  EXPECT_EQ(regSetEntry(slot, &a), 1);
  EXPECT_EQ(regSetEntry(slot, &b), 1);  // replaced, not released
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(regGetEntry(slot), &b);
  void* other = nullptr;
  std::thread([&] { other = regGetEntry(slot); }).join();
  EXPECT_EQ(other, nullptr);  // values are per thread

  int never = 0;
  auto* unknown = reinterpret_cast<ClientSlot*>(&never);
  EXPECT_EQ(regRemoveSlot(unknown), 0);
  EXPECT_EQ(regSetEntry(unknown, &a), 0);
  EXPECT_EQ(regGetEntry(unknown), nullptr);
  EXPECT_TRUE(released.empty());

  EXPECT_EQ(regRemoveSlot(slot), 1);
  EXPECT_EQ(released, std::vector<void*>{&b});
  EXPECT_EQ(regRemoveSlot(slot), 0);  // gone
}

TEST_F(Context, RegistryMemoryShort) {
  heapFailNth(1, 1);
  EXPECT_EQ(regAddSlot(recordRelease), nullptr);
  ClientSlot* slot = regAddSlot(recordRelease);
  int a = 0;
  heapFailNth(1, 1);
  EXPECT_EQ(regSetEntry(slot, &a), 0);
  EXPECT_EQ(regGetEntry(slot), nullptr);
  regRemoveSlot(slot);
}

// Every allocation of a first context can fail: the thread then works on the
// fallback context, and the next call tries again from the start.
TEST_F(Context, FailedCreationFallsBackAndRecovers) {
  for (int nth = 1; nth <= 3; ++nth) {  // slot, context, registry entry
    regReleaseAll();
    std::thread([nth] {
      heapFailNth(nth, 1);
      EXPECT_EQ(ctxGet(), ctxFallback()) << "allocation " << nth;
      heapFailNth(0, 0);
      EXPECT_NE(ctxGet(), ctxFallback()) << "allocation " << nth;
    }).join();
  }
}

TEST_F(Context, FailedCreationLeavesOtherThreadsAlone) {
  std::atomic<bool> done{false};
  std::atomic<ThreadContext*> live{nullptr};
  std::thread holder([&] {
    live = ctxGet();
    while (!done) std::this_thread::yield();
    EXPECT_EQ(ctxGet(), live.load());  // the other thread's context survives
  });
  while (!live) std::this_thread::yield();
  std::thread([] {
    heapFailNth(1, -1);
    EXPECT_EQ(ctxGet(), ctxFallback());
    heapFailNth(0, 0);
  }).join();
  EXPECT_EQ(ctxCount(), 1);
  done = true;
  holder.join();
}

TEST_F(Context, SettingsThatCannotBeImportedGiveNoMemory) {
  std::thread([] {
    HostSettings s = settingsWith(openA, 3);
    heapFailNth(1, -1);
    EXPECT_EQ(ctxImportSettings(&s), 0);
    EXPECT_EQ(pntg::enterFilter(&s), ERR_NOMEM);
    EXPECT_EQ(pntg::enterFilter(nullptr), SUCCESS);
    heapFailNth(0, 0);
    EXPECT_EQ(pntg::enterFilter(&s), SUCCESS);
    EXPECT_EQ(ioOpen("x", 0, 0), 1001);
  }).join();
}

int32_t PNTG_CDECL progress(int32_t, void*) { return 1; }

TEST_F(Context, HostSetsItsOwnStatusCallback) {
  std::thread([] {
    int user = 0;
    EXPECT_EQ(ctxSetStatusCallback(progress, &user), 1);
    void* got = nullptr;
    EXPECT_EQ(ctxGetStatusCallback(&got), progress);
    EXPECT_EQ(got, &user);
    EXPECT_EQ(ctxGetStatusCallback(nullptr), progress);
  }).join();
  std::thread([] { EXPECT_EQ(ctxGetStatusCallback(nullptr), nullptr); }).join();
}

TEST_F(Context, NullHostFunctionsFailInsteadOfCrashing) {
  std::thread([] {
    HostSettings s{};
    ctxImportSettings(&s);
    char buf[4];
    EXPECT_EQ(ioOpen("x", 0, 0), -1);
    EXPECT_EQ(ioRead(1, buf, 4), -1);
    EXPECT_EQ(ioWrite(1, buf, 4), -1);
    EXPECT_EQ(ioSeek(1, 0, 0), -1);
    EXPECT_EQ(ioClose(1), -1);
  }).join();
}

TEST_F(Context, AttachCountGuardsTheTeardown) {
  std::thread([] { ctxGet(); }).join();
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), 1);
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), 1);
  EXPECT_EQ(DllMain(nullptr, DLL_THREAD_ATTACH, nullptr), 1);  // thread attach and detach do nothing
  EXPECT_EQ(DllMain(nullptr, DLL_THREAD_DETACH, nullptr), 1);
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), 1);
  EXPECT_EQ(ctxCount(), 1);  // an attach is left
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  EXPECT_EQ(ctxCount(), 0);  // the last detach released every context
}

}  // namespace
