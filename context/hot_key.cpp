// The hot-key window: a hidden top-most pop-up window per thread that owns a
// system-wide hot key and calls the host's function when it is pressed. Its
// fields live in the thread's context; its class is registered with the
// first context and unregistered with the last.
#include "context/hot_key_internal.h"
#include "pntg/os_thread.h"
#include "pntg/os_window.h"

namespace {
constexpr int32_t kWindowSize = 20;
}  // namespace

namespace pntg {

int32_t hotKeyRemoveWindow(ThreadContext* context) {
  uint32_t window = context->hotKeyWindow;
  if (!window || !osIsWindow(window)) return ERR_HOTKEY_REMOVE;
  int32_t unregistered = osUnregisterHotKey(window, HOTKEY_ID);
  osDestroyWindow(window);
  context->hotKeyWindow = 0;
  return unregistered ? SUCCESS : ERR_HOTKEY_REMOVE;
}

}  // namespace pntg

extern "C" int32_t hotKeyRegisterClass(void) {
  return osRegisterClass(HOTKEY_CLASS_NAME, hotKeyWndProc, osModuleHandle()) ? 1 : 0;
}

extern "C" void hotKeyUnregisterClass(void) { osUnregisterClass(HOTKEY_CLASS_NAME, osModuleHandle()); }

extern "C" int32_t hotKeySet(int32_t vk, uint32_t modifiers, HotKeyCallback callback, uint32_t userData) {
  ThreadContext* context = ctxGet();
  if (vk == 0 || callback == nullptr) return pntg::hotKeyRemoveWindow(context);
  if (context->hotKeyWindow) pntg::hotKeyRemoveWindow(context);
  context->hotKeyVk = vk;
  context->hotKeyModifiers = modifiers;
  context->hotKeyCallback = callback;
  context->hotKeyUserData = userData;
  context->hotKeyWindow =
      osCreateWindow(OS_WS_EX_TOPMOST, HOTKEY_CLASS_NAME, nullptr, static_cast<uint32_t>(OS_WS_POPUP), 0, 0,
                     kWindowSize, kWindowSize, 0, 0, osModuleHandle(), nullptr);
  return context->hotKeyWindow ? SUCCESS : ERR_HOTKEY_WINDOW;
}

// Messages reach the procedure on the thread that owns the window, so the
// calling thread's context is the window's.
extern "C" int32_t PNTG_CDECL hotKeyWndProc(uint32_t window, uint32_t message, uint32_t wParam, int32_t lParam) {
  switch (message) {
    case OS_WM_CREATE: {
      ThreadContext* context = ctxGet();
      if (context->hotKeyVk > 0 &&
          !osRegisterHotKey(window, HOTKEY_ID, context->hotKeyModifiers, static_cast<uint32_t>(context->hotKeyVk))) {
        return -1;  // the creation fails
      }
      return 0;
    }
    case OS_WM_HOTKEY: {
      if (wParam != HOTKEY_ID) return 0;
      ThreadContext* context = ctxGet();
      if (context->hotKeyCallback &&
          context->hotKeyCallback(context->hotKeyVk, context->hotKeyModifiers, context->hotKeyUserData) != 1) {
        osDestroyWindow(window);  // the context keeps the old handle
      }
      return 0;
    }
    default: return osDefWindowProc(window, message, wParam, lParam);
  }
}
