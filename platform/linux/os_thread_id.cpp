// The thread id of Linux: the kernel's id of the thread, asked once per
// thread.
#include <sys/syscall.h>
#include <unistd.h>

#include "pntg/os_thread.h"

extern "C" uint32_t osCurrentThreadId(void) {
  static thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}
