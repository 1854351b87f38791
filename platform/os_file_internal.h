// Inside the OS layer: what every variant's files share, the share-mode rule
// between the open handles of this process and the close of a file handle,
// called by osCloseHandle for handles of kind File.
#pragma once

#include <cstdint>

#include "pntg/os_file.h"

namespace pntg::sys {

// True when an open handle (access, share) and a new open (access, share)
// of the same file exclude each other.
inline bool sharingConflict(uint32_t heldAccess, uint32_t heldShare, uint32_t access, uint32_t share) {
  auto reads = [](uint32_t a) { return (a & OS_GENERIC_READ) != 0; };
  auto writes = [](uint32_t a) { return (a & OS_GENERIC_WRITE) != 0; };
  if (reads(access) && !(heldShare & OS_FILE_SHARE_READ)) return true;
  if (writes(access) && !(heldShare & OS_FILE_SHARE_WRITE)) return true;
  if (reads(heldAccess) && !(share & OS_FILE_SHARE_READ)) return true;
  if (writes(heldAccess) && !(share & OS_FILE_SHARE_WRITE)) return true;
  return false;
}

// Closes a file handle. 1, or 0 for a handle that names no open file.
int32_t closeFile(uint32_t handle);

}  // namespace pntg::sys
