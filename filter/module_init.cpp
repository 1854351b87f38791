// ELF load and unload of the module play process attach and detach.
#include "pntg/context.h"

__attribute__((constructor)) static void moduleLoaded() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }
__attribute__((destructor)) static void moduleUnloaded() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }
