// The hot-key window of a thread's context.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pntg/context.h"
#include "pntg/os_hooks.h"
#include "pntg/os_thread.h"
#include "pntg/os_window.h"

namespace {

// Exercises hotKeySet and simulated key presses, checking the window handle that the calling
// thread's context holds. Bodies run on fresh threads through onThread, because the window belongs
// to the context of the thread that set the key. The callback onHotKey records its arguments in
// the shared calls, which SetUp resets, and returns calls.result, so a test can choose how the
// callback answers. Contexts are released before and after each test, so a window or key
// registration left by one test does not disturb the next.
constexpr int32_t kVk = 0x70;  // F1
constexpr uint32_t kMods = 0x2;

struct Calls {
  int count = 0;
  int32_t vk = 0;
  uint32_t mods = 0;
  uint32_t user = 0;
  // A result of 1 keeps the hot key alive after a press; 0 makes the press destroy the window.
  int32_t result = 1;
};
Calls calls;

int32_t PNTG_CDECL onHotKey(int32_t vk, uint32_t mods, uint32_t user) {
  ++calls.count;
  calls.vk = vk;
  calls.mods = mods;
  calls.user = user;
  return calls.result;
}

class HotKey : public ::testing::Test {
 protected:
  void SetUp() override {
    regReleaseAll();
    calls = {};
  }
  void TearDown() override {
    osFailReset();
    regReleaseAll();
  }
  // Runs the body on a fresh thread, as a host thread with its own context.
  template <typename Fn>
  static void onThread(Fn fn) {
    std::thread(fn).join();
  }
};

TEST_F(HotKey, RemoveWithoutWindow) {
  onThread([] {
    // A zero key means removal even when a callback is given, and removal fails here because this
    // fresh thread has no window.
    EXPECT_EQ(hotKeySet(0, 0, onHotKey, 0), ERR_HOTKEY_REMOVE);
    EXPECT_EQ(hotKeySet(kVk, 0, nullptr, 0), ERR_HOTKEY_REMOVE);  // no callback also removes
  });
}

TEST_F(HotKey, PressCallsTheHostAndRemovalWorks) {
  onThread([] {
    ASSERT_EQ(hotKeySet(kVk, kMods, onHotKey, 42), SUCCESS);
    uint32_t window = ctxGet()->hotKeyWindow;
    EXPECT_TRUE(osIsWindow(window));
    EXPECT_EQ(osDeliverHotKey(kMods, kVk), 1);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.vk, kVk);
    EXPECT_EQ(calls.mods, kMods);
    EXPECT_EQ(calls.user, 42u);
    EXPECT_EQ(osDeliverHotKey(0, kVk), 0) << "other modifiers are another key";
    // Sending the message straight to the window bypasses the key lookup, so the window procedure
    // itself has to reject the id 554.
    EXPECT_EQ(osSendMessage(window, OS_WM_HOTKEY, 554, 0), 0);
    EXPECT_EQ(calls.count, 1) << "another hot-key id is ignored";
    EXPECT_EQ(hotKeySet(0, 0, nullptr, 0), SUCCESS);
    EXPECT_FALSE(osIsWindow(window));
    EXPECT_EQ(ctxGet()->hotKeyWindow, 0u);
    EXPECT_EQ(osDeliverHotKey(kMods, kVk), 0) << "the key was unregistered";
  });
}

TEST_F(HotKey, CallbackThatStopsDestroysTheWindow) {
  onThread([] {
    calls.result = 0;
    ASSERT_EQ(hotKeySet(kVk, kMods, onHotKey, 0), SUCCESS);
    uint32_t window = ctxGet()->hotKeyWindow;
    osDeliverHotKey(kMods, kVk);
    EXPECT_FALSE(osIsWindow(window));
    EXPECT_EQ(ctxGet()->hotKeyWindow, window) << "the context keeps the old handle";
    // The stored handle is not zero but names a destroyed window, so removal still reports an
    // error.
    EXPECT_EQ(hotKeySet(0, 0, nullptr, 0), ERR_HOTKEY_REMOVE);
  });
}

TEST_F(HotKey, SettingAgainReplacesTheWindow) {
  onThread([] {
    ASSERT_EQ(hotKeySet(kVk, kMods, onHotKey, 1), SUCCESS);
    uint32_t first = ctxGet()->hotKeyWindow;
    ASSERT_EQ(hotKeySet(kVk + 1, kMods, onHotKey, 2), SUCCESS);
    EXPECT_FALSE(osIsWindow(first));
    EXPECT_EQ(osDeliverHotKey(kMods, kVk), 0);
    EXPECT_EQ(osDeliverHotKey(kMods, kVk + 1), 1);
    // The user value 2 shows that the press reached the second registration and not the first,
    // which passed 1.
    EXPECT_EQ(calls.user, 2u);
  });
}

TEST_F(HotKey, WindowCreationFailures) {
  onThread([] {
    // The arguments pick the next call at that point and make one call fail, so the following
    // attempt gets past window creation.
    osFailNth(OS_FAIL_WINDOW, 1, 1);
    EXPECT_EQ(hotKeySet(kVk, kMods, onHotKey, 0), ERR_HOTKEY_WINDOW);
    osFailNth(OS_FAIL_HOTKEY, 1, 1);  // the create message refuses the window
    EXPECT_EQ(hotKeySet(kVk, kMods, onHotKey, 0), ERR_HOTKEY_WINDOW);
    EXPECT_EQ(ctxGet()->hotKeyWindow, 0u);
  });
  // A key another live thread holds cannot be registered twice.
  std::atomic<int> step{0};
  std::thread holder([&] {
    EXPECT_EQ(hotKeySet(kVk, kMods, onHotKey, 0), SUCCESS);
    // Step 1 tells the main thread that the key is taken, and step 2 lets the holder end. The
    // check above is an EXPECT because an ASSERT would return before this store and leave the main
    // thread spinning.
    step = 1;
    while (step != 2) std::this_thread::yield();
  });
  while (step != 1) std::this_thread::yield();
  onThread([] { EXPECT_EQ(hotKeySet(kVk, kMods, onHotKey, 0), ERR_HOTKEY_WINDOW); });
  step = 2;
  holder.join();
}

// The window of a thread that has ended goes when its context is given to a
// new thread, which can then take the same key.
TEST_F(HotKey, ReusedContextLosesTheEndedThreadsWindow) {
  uint32_t window = 0;
  onThread([&] {
    ASSERT_EQ(hotKeySet(kVk, kMods, onHotKey, 0), SUCCESS);
    window = ctxGet()->hotKeyWindow;
  });
  onThread([&] {
    EXPECT_EQ(ctxGet()->hotKeyWindow, 0u);
    EXPECT_FALSE(osIsWindow(window));
    EXPECT_EQ(hotKeySet(kVk, kMods, onHotKey, 0), SUCCESS);
  });
}

TEST_F(HotKey, ReleaseRemovesWindowsAndTheClassFollowsTheContexts) {
  uint32_t window = 0;
  onThread([&] {
    ASSERT_EQ(hotKeySet(kVk, kMods, onHotKey, 0), SUCCESS);
    window = ctxGet()->hotKeyWindow;
  });
  EXPECT_TRUE(osIsWindow(window)) << "a finished thread keeps its window";
  // While contexts exist the class is registered, so registering it again fails.
  EXPECT_EQ(osRegisterClass(HOTKEY_CLASS_NAME, hotKeyWndProc, osModuleHandle()), 0);
  regReleaseAll();
  EXPECT_FALSE(osIsWindow(window));
  EXPECT_EQ(osDeliverHotKey(kMods, kVk), 0);
  EXPECT_EQ(ctxCount(), 0);
  ASSERT_EQ(osRegisterClass(HOTKEY_CLASS_NAME, hotKeyWndProc, osModuleHandle()), 1) << "class was unregistered";
  // Undoes the registration made by the check above, so the class name is free again for later
  // tests.
  osUnregisterClass(HOTKEY_CLASS_NAME, osModuleHandle());
}

}  // namespace
