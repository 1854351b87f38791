// Per-thread contexts: the I/O functions and defaults of each calling thread.
//
// The module is one client of the registry. Its slot is made on the first
// context and forgotten when the last context is released. contextLock
// guards contextCount and moduleSlot, and the I/O settings that
// ctxImportSettings copies in; it is taken before registryLock. The other
// fields (status callback, hot key) are written without it, each only by the
// context's own thread. Release callbacks run outside registryLock, so
// ctxRelease may take contextLock on every path. The context of a thread
// that has ended is given, with fresh defaults, to the next new thread.
#include <atomic>

#include "context/hot_key_internal.h"
#include "context/spin_lock.h"
#include "pntg/context.h"
#include "pntg/heap.h"

namespace {

pntg::LockWord contextLock;
std::atomic<ClientSlot*> moduleSlot{nullptr};
int32_t contextCount = 0;

// Every field cleared, then the default I/O functions and bitmap defaults.
void setDefaults(ThreadContext* c) {
  *c = ThreadContext{};
  c->openFn = sysOpen;
  c->readFn = sysRead;
  c->writeFn = sysWrite;
  c->seekFn = sysSeek;
  c->closeFn = sysClose;
  c->defaultDither = HOST_DEFAULT_DITHER;
  c->defaultXRes = HOST_DEFAULT_RESOLUTION;
  c->defaultYRes = HOST_DEFAULT_RESOLUTION;
}

ThreadContext makeFallback() {
  ThreadContext c{};
  setDefaults(&c);
  return c;
}

ThreadContext fallbackContext = makeFallback();

// The host's I/O functions and bitmap defaults, as they stand.
void copySettings(ThreadContext* context, const HostSettings& settings) {
  context->openFn = settings.openFn;
  context->readFn = settings.readFn;
  context->writeFn = settings.writeFn;
  context->seekFn = settings.seekFn;
  context->closeFn = settings.closeFn;
  context->ioUserData = settings.ioUserData;
  context->defaultDither = settings.defaultDither;
  context->defaultXRes = settings.defaultXRes;
  context->defaultYRes = settings.defaultYRes;
}

ThreadContext* lookUp() {
  ClientSlot* slot = moduleSlot.load();
  return slot ? static_cast<ThreadContext*>(regGetEntry(slot)) : nullptr;
}

}  // namespace

extern "C" int32_t ctxCreate(void) {
  pntg::SpinGuard guard(&contextLock.counter);
  bool firstContext = contextCount == 0;
  if (firstContext) hotKeyRegisterClass();
  auto undoClass = [&] {
    if (firstContext) hotKeyUnregisterClass();
  };
  if (!moduleSlot.load()) {
    moduleSlot = regAddSlot(ctxRelease);
    if (!moduleSlot.load()) {
      undoClass();
      return 0;
    }
  }
  if (auto* reused = static_cast<ThreadContext*>(regAdoptEntry(moduleSlot.load()))) {
    if (reused->hotKeyWindow) pntg::hotKeyRemoveWindow(reused);
    setDefaults(reused);  // nothing of the ended thread's settings or state
    return 1;
  }
  // A context that cannot be had leaves the slot alone: other threads may be
  // inside a call on their own contexts. This thread works on the fallback.
  auto* context = static_cast<ThreadContext*>(heapAllocZeroLines(sizeof(ThreadContext)));
  if (!context) {
    undoClass();
    return 0;
  }
  if (!regSetEntry(moduleSlot.load(), context)) {
    heapFree(context);
    undoClass();
    return 0;
  }
  setDefaults(context);
  ++contextCount;
  return 1;
}

extern "C" void PNTG_CDECL ctxRelease(void* value) {
  pntg::SpinGuard guard(&contextLock.counter);
  if (auto* context = static_cast<ThreadContext*>(value)) {
    if (context->hotKeyWindow) pntg::hotKeyRemoveWindow(context);
    heapFree(context);
  }
  if (--contextCount == 0) {
    moduleSlot = nullptr;
    hotKeyUnregisterClass();
  }
}

extern "C" ThreadContext* ctxGet(void) {
  ThreadContext* context = lookUp();
  if (!context && ctxCreate() == 1) context = lookUp();
  return context ? context : &fallbackContext;
}

extern "C" int32_t ctxImportSettings(const HostSettings* settings) {
  if (!settings) return 1;
  pntg::spinAcquire(&contextLock.counter);
  ThreadContext* context = lookUp();
  if (!context) {
    // The thread's first call: ctxCreate takes contextLock itself.
    pntg::spinRelease(&contextLock.counter);
    if (ctxCreate() != 1) return 0;
    pntg::spinAcquire(&contextLock.counter);
    context = lookUp();
  }
  if (context) copySettings(context, *settings);
  pntg::spinRelease(&contextLock.counter);
  return context ? 1 : 0;
}

extern "C" StatusCallback ctxGetStatusCallback(void** userData) {
  ThreadContext* context = ctxGet();
  if (userData) *userData = context->statusUserData;
  return context->statusCallback;
}

extern "C" int32_t ctxSetStatusCallback(StatusCallback callback, void* userData) {
  ThreadContext* context = ctxGet();
  if (context == &fallbackContext) return 0;  // never reach other threads
  context->statusCallback = callback;
  context->statusUserData = userData;
  return 1;
}

extern "C" int32_t ctxGetDefaultDither(void) { return ctxGet()->defaultDither; }
extern "C" int32_t ctxGetDefaultXRes(void) { return ctxGet()->defaultXRes; }
extern "C" int32_t ctxGetDefaultYRes(void) { return ctxGet()->defaultYRes; }
extern "C" ThreadContext* ctxFallback(void) { return &fallbackContext; }

extern "C" int32_t ctxCount(void) {
  pntg::SpinGuard guard(&contextLock.counter);
  return contextCount;
}
