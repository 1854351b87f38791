// The memory figures of Linux: sysinfo, the kernel's estimate of available
// memory, the address-space limit and what the process maps now.
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>

#include "platform/os_memory_internal.h"

namespace {

// Physical memory available to new allocations without swapping: the
// kernel's estimate (free memory plus what can be reclaimed from caches), or
// free memory and buffers where the estimate is not offered.
uint64_t availablePhysical(const struct sysinfo& info, uint64_t unit) {
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    unsigned long long kilobytes = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1;
    std::fclose(f);
    if (found) return static_cast<uint64_t>(kilobytes) * 1024;
  }
  return (static_cast<uint64_t>(info.freeram) + info.bufferram) * unit;
}

// Bytes of address space the process uses now (first field of statm, in pages).
uint64_t addressSpaceInUse() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long pages = 0;
  int fields = std::fscanf(f, "%lu", &pages);
  std::fclose(f);
  return fields == 1 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(getpagesize()) : 0;
}

}  // namespace

pntg::sys::MemoryFigures pntg::sys::memoryFigures() {
  struct sysinfo info {};
  sysinfo(&info);
  uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  MemoryFigures figures;
  figures.totalPhys = static_cast<uint64_t>(info.totalram) * unit;
  figures.availPhys = availablePhysical(info, unit);
  figures.totalPageFile = figures.totalPhys + static_cast<uint64_t>(info.totalswap) * unit;
  figures.availPageFile = figures.availPhys + static_cast<uint64_t>(info.freeswap) * unit;

  // A 32-bit process has at most 4 GiB of address space, less under a limit.
  figures.totalVirtual = uint64_t{1} << 32;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < figures.totalVirtual) {
    figures.totalVirtual = limit.rlim_cur;
  }
  figures.virtualInUse = addressSpaceInUse();
  return figures;
}
