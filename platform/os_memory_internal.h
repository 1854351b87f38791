// Inside the OS layer: the close of a mapping handle, called by
// osCloseHandle for handles of kind Mapping, and the memory figures that
// each variant of the layer reads off its system.
#pragma once

#include <cstdint>

namespace pntg::sys {

// Closes a mapping handle; its pages stay while views of it are mapped.
// 1, or 0 for a handle that names no open mapping.
int32_t closeMapping(uint32_t handle);

// What the system says of its memory now, in bytes.
struct MemoryFigures {
  uint64_t totalPhys = 0;
  uint64_t availPhys = 0;      // for new allocations without swapping
  uint64_t totalPageFile = 0;  // the commit limit: physical memory and swap together
  uint64_t availPageFile = 0;
  uint64_t totalVirtual = 0;  // the process's address space
  uint64_t virtualInUse = 0;
};
MemoryFigures memoryFigures();

}  // namespace pntg::sys
