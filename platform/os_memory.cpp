// Global memory and anonymous mappings (placeholder until storage lands).
#include "platform/os_memory_internal.h"

namespace pntgsys {
int32_t closeMapping(uint32_t) { return 0; }
}  // namespace pntgsys
