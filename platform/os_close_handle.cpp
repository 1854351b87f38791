// osCloseHandle: the close of whichever kind of handle has one, files of the
// layer's variant and mappings.
#include "platform/handle_table.h"
#include "platform/os_file_internal.h"
#include "platform/os_memory_internal.h"
#include "pntg/os_file.h"

extern "C" int32_t osCloseHandle(uint32_t handle) {
  switch (static_cast<pntg::sys::HandleKind>(handle >> 28)) {
    case pntg::sys::HandleKind::File: return pntg::sys::closeFile(handle);
    case pntg::sys::HandleKind::Mapping: return pntg::sys::closeMapping(handle);
    default: return 0;
  }
}
