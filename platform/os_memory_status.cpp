// The memory status of the OS layer: the figures of the system the layer
// runs on (os_memory_figures.cpp of its variant), with the ones a test put
// in their place (osLimitSet), in the status record.
#include "platform/os_memory_internal.h"
#include "pntg/os_hooks.h"
#include "pntg/os_memory.h"

namespace {

uint32_t saturate(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value); }

// The figure a test put in place of the system's, or the system's own.
uint64_t figure(OsLimit limit, uint64_t actual) {
  uint64_t value;
  return osLimitGet(limit, &value) ? value : actual;
}

}  // namespace

extern "C" void osGlobalMemoryStatus(OsMemoryStatus* status) {
  const pntg::sys::MemoryFigures system = pntg::sys::memoryFigures();
  uint64_t totalPhys = system.totalPhys;
  uint64_t availPhys = figure(OS_LIMIT_AVAIL_PHYS, system.availPhys);
  uint64_t availCommit = figure(OS_LIMIT_AVAIL_PAGE_FILE, system.availPageFile);
  uint64_t totalVirtual = system.totalVirtual;
  uint64_t inUse = system.virtualInUse;

  status->dwMemoryLoad =
      totalPhys ? static_cast<uint32_t>(100 - (availPhys >= totalPhys ? 100 : availPhys * 100 / totalPhys)) : 0;
  status->dwTotalPhys = saturate(totalPhys);
  status->dwAvailPhys = saturate(availPhys);
  status->dwTotalPageFile = saturate(system.totalPageFile);
  status->dwAvailPageFile = saturate(availCommit);
  status->dwTotalVirtual = saturate(totalVirtual);
  status->dwAvailVirtual = saturate(inUse < totalVirtual ? totalVirtual - inUse : 0);
}
