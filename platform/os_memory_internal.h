// Closing of mapping handles, called by osCloseHandle for handles of kind
// Mapping.
#pragma once

#include <cstdint>

namespace pntgsys {
// 1 when the mapping handle was live and is now closed, else 0.
int32_t closeMapping(uint32_t handle);
}  // namespace pntgsys
