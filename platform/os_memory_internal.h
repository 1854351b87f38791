// Inside the OS layer: the close of a mapping handle, called by
// osCloseHandle for handles of kind Mapping.
#pragma once

#include <cstdint>

namespace pntg::sys {

// Closes a mapping handle; its pages stay while views of it are mapped.
// 1, or 0 for a handle that names no open mapping.
int32_t closeMapping(uint32_t handle);

}  // namespace pntg::sys
