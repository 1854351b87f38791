// Module lifetime: process attaches are counted, and the last detach tears
// the registry down, releasing every thread's context. Thread attach and
// detach do nothing: a thread's context outlives the thread until then.
#include "pntg/context.h"

namespace {
int32_t attachCount = 0;  // changed only here; the loader serialises calls
}  // namespace

extern "C" int32_t PNTG_STDCALL DllMain(void*, uint32_t reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    ++attachCount;
  } else if (reason == DLL_PROCESS_DETACH) {
    if (--attachCount == 0) regReleaseAll();
  }
  return 1;
}
