// The thread id of the browser variant: a module instance runs on one thread
// (the page's, or one worker's, each with its own instance and memory), so
// every call comes from the same thread.
#include "pntg/os_thread.h"

namespace {
constexpr uint32_t kTheThread = 1;
}  // namespace

extern "C" uint32_t osCurrentThreadId(void) { return kTheThread; }
