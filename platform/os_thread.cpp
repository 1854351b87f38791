// Thread identity, thread-local slots, yielding and the main module handle;
// the system's thread id comes from the variant of the layer (os_thread_id.cpp).
#include "pntg/os_thread.h"

#include <pthread.h>
#include <sched.h>

namespace {
// The main module's handle: a fixed non-zero value, as the process has one.
constexpr uint32_t kMainModuleHandle = 0x00400000;
}  // namespace

// Every registry lookup asks for it, so it is read straight from the
// thread's static TLS block (this library is loaded with the program, or with
// the module into the space the loader keeps for such libraries) and set on
// first use, without the guard of a thread_local with an initialiser.
extern "C" uint64_t osCurrentThreadIdentity(void) {
  static uint64_t lastIdentity = 0;
  static __thread __attribute__((tls_model("initial-exec"))) uint64_t identity = 0;
  if (identity == 0) identity = __atomic_add_fetch(&lastIdentity, 1, __ATOMIC_SEQ_CST);
  return identity;
}

extern "C" uint32_t osFlsAlloc(OsFlsCallback callback) {
  pthread_key_t key;
  if (pthread_key_create(&key, callback) != 0) return OS_FLS_NONE;
  return static_cast<uint32_t>(key);
}

extern "C" int32_t osFlsSetValue(uint32_t slot, void* value) {
  return pthread_setspecific(static_cast<pthread_key_t>(slot), value) == 0 ? 1 : 0;
}

// Deleting a key runs no callbacks, so values still stored in the slot are left for the caller to
// release.
extern "C" void osFlsFree(uint32_t slot) { pthread_key_delete(static_cast<pthread_key_t>(slot)); }

extern "C" void osYield(void) { sched_yield(); }

extern "C" uint32_t osModuleHandle(void) { return kMainModuleHandle; }
