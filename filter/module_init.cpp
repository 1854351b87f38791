// ELF load and unload of the module play process attach and detach.
#include "pntg/context.h"

namespace {
enum : uint32_t { kProcessDetach = 0, kProcessAttach = 1 };
}

__attribute__((constructor)) static void moduleLoaded() { DllMain(nullptr, kProcessAttach, nullptr); }
__attribute__((destructor)) static void moduleUnloaded() { DllMain(nullptr, kProcessDetach, nullptr); }
