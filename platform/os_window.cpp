// Window classes, hidden windows and global hot keys.
//
// Windows here are never shown; they exist to own hot keys and receive
// messages. There is no message loop: messages are delivered by calling the
// window procedure directly (osSendMessage, osDeliverHotKey), never while a
// lock of this layer is held, so a procedure may create or destroy windows.
#include "pntg/os_window.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/handle_table.h"
#include "pntg/os_hooks.h"

namespace {

struct WindowClass {
  OsWindowProc proc;
  uint32_t instance;
};

struct Window {
  std::string className;
  OsWindowProc proc;
};

struct HotKey {
  uint32_t window;
  int32_t id;
};

// The layer's state lives until the process ends (never destroyed), so a
// module's unload code may still use it during exit.
std::mutex stateMutex;
std::map<std::string, WindowClass>& classes() {
  static auto* m = new std::map<std::string, WindowClass>;
  return *m;
}
// (modifiers, virtual key) -> the window that registered it.
std::map<std::pair<uint32_t, uint32_t>, HotKey>& hotKeys() {
  static auto* m = new std::map<std::pair<uint32_t, uint32_t>, HotKey>;
  return *m;
}
pntg::sys::HandleTable<Window>& windows() {
  static auto* table = new pntg::sys::HandleTable<Window>(pntg::sys::HandleKind::Window);
  return *table;
}

int32_t windowsOfClass(const std::string& name) {
  int32_t n = 0;
  windows().findIf([&](uint32_t, const Window& w) {
    n += w.className == name;
    return false;
  });
  return n;
}

void dropHotKeysOf(uint32_t window) {
  std::lock_guard<std::mutex> guard(stateMutex);
  for (auto it = hotKeys().begin(); it != hotKeys().end();) {
    it = it->second.window == window ? hotKeys().erase(it) : std::next(it);
  }
}

}  // namespace

extern "C" int32_t osRegisterClass(const char* className, OsWindowProc proc, uint32_t instance) {
  if (!className || !proc || osShouldFail(OS_FAIL_WINDOW_CLASS)) return 0;
  std::lock_guard<std::mutex> guard(stateMutex);
  return classes().emplace(className, WindowClass{proc, instance}).second ? 1 : 0;
}

extern "C" int32_t osUnregisterClass(const char* className, uint32_t instance) {
  if (!className) return 0;
  std::lock_guard<std::mutex> guard(stateMutex);
  auto it = classes().find(className);
  if (it == classes().end() || it->second.instance != instance) return 0;
  if (windowsOfClass(className) > 0) return 0;
  classes().erase(it);
  return 1;
}

extern "C" uint32_t osCreateWindow(uint32_t, const char* className, const char*, uint32_t, int32_t, int32_t, int32_t,
                                   int32_t, uint32_t, uint32_t, uint32_t, void*) {
  if (!className || osShouldFail(OS_FAIL_WINDOW)) return 0;
  OsWindowProc proc;
  {
    std::lock_guard<std::mutex> guard(stateMutex);
    auto it = classes().find(className);
    if (it == classes().end()) return 0;
    proc = it->second.proc;
  }
  uint32_t window = windows().add(std::make_shared<Window>(Window{className, proc}));
  if (window == 0) return 0;
  if (proc(window, OS_WM_CREATE, 0, 0) == -1) {
    dropHotKeysOf(window);
    windows().remove(window);
    return 0;
  }
  return window;
}

extern "C" int32_t osIsWindow(uint32_t window) { return windows().get(window) != nullptr; }

extern "C" int32_t osDestroyWindow(uint32_t window) {
  auto w = windows().get(window);
  if (!w) return 0;
  w->proc(window, OS_WM_DESTROY, 0, 0);
  dropHotKeysOf(window);
  return windows().remove(window) != nullptr;
}

extern "C" int32_t osDefWindowProc(uint32_t, uint32_t, uint32_t, int32_t) { return 0; }

extern "C" int32_t osRegisterHotKey(uint32_t window, int32_t id, uint32_t modifiers, uint32_t vk) {
  if (!osIsWindow(window) || osShouldFail(OS_FAIL_HOTKEY)) return 0;
  std::lock_guard<std::mutex> guard(stateMutex);
  return hotKeys().emplace(std::make_pair(modifiers, vk), HotKey{window, id}).second ? 1 : 0;
}

extern "C" int32_t osUnregisterHotKey(uint32_t window, int32_t id) {
  std::lock_guard<std::mutex> guard(stateMutex);
  for (auto it = hotKeys().begin(); it != hotKeys().end(); ++it) {
    if (it->second.window == window && it->second.id == id) {
      hotKeys().erase(it);
      return 1;
    }
  }
  return 0;
}

extern "C" int32_t osDeliverHotKey(uint32_t modifiers, uint32_t vk) {
  HotKey key;
  {
    std::lock_guard<std::mutex> guard(stateMutex);
    auto it = hotKeys().find({modifiers, vk});
    if (it == hotKeys().end()) return 0;
    key = it->second;
  }
  auto w = windows().get(key.window);
  if (!w) return 0;
  // The hot-key message carries the id and, in its second parameter, the
  // modifiers in the low word and the virtual key in the high word.
  w->proc(key.window, OS_WM_HOTKEY, static_cast<uint32_t>(key.id),
          static_cast<int32_t>((vk << 16) | (modifiers & 0xFFFF)));
  return 1;
}

extern "C" int32_t osSendMessage(uint32_t window, uint32_t message, uint32_t wParam, int32_t lParam) {
  auto w = windows().get(window);
  return w ? w->proc(window, message, wParam, lParam) : 0;
}

extern "C" int32_t osSetRect(OsRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!rect) return 0;
  *rect = {left, top, right, bottom};
  return 1;
}
