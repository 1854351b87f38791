// Storage the host makes, as a host would, for tests and benchmarks of the
// two kinds this system only locks, uses and releases. Header-only, so that
// the benchmarks can use it without the test libraries.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "pntg/bitmap_desc.h"
#include "pntg/context.h"
#include "pntg/heap.h"
#include "pntg/os_memory.h"

namespace pntg::test {

// A movable global-memory block of dataSize + alignOffset bytes, unlocked
// (BMP_MEMORY | BMP_GLOBAL). The descriptor comes from bmpInit. true when made.
inline bool makeHostGlobal(BitmapDesc* desc, int32_t alignOffset) {
  uint32_t handle = osGlobalAlloc(OS_GMEM_MOVEABLE | OS_GMEM_DDESHARE, desc->dataSize + alignOffset);
  if (!handle) return false;
  desc->hStorage = handle;
  desc->pStorage = nullptr;
  desc->alignOffset = alignOffset;
  desc->flags |= BMP_ALLOCATED | BMP_MEMORY | BMP_GLOBAL;
  return true;
}

// A temporary file of dataSize zero bytes opened read-write, its name in a
// heap block (BMP_DISK). bmpFree closes and deletes it. true when made.
inline bool makeHostTempFile(BitmapDesc* desc, const std::string& path) {
  int32_t file =
      sysOpen(path.c_str(), IO_RDWR | IO_CREAT | IO_TRUNC | IO_BINARY, IO_MODE_READ | IO_MODE_WRITE, nullptr);
  if (file < 0) return false;
  std::vector<uint8_t> zeros(desc->dataSize);
  auto* name = static_cast<char*>(heapAlloc(static_cast<uint32_t>(path.size() + 1)));
  if (!name || sysWrite(file, zeros.data(), desc->dataSize, nullptr) != static_cast<int32_t>(desc->dataSize)) {
    heapFree(name);
    sysClose(file, nullptr);
    sysDelete(path.c_str());
    return false;
  }
  std::memcpy(name, path.c_str(), path.size() + 1);
  desc->hStorage = static_cast<uint32_t>(file);
  desc->pStorage = name;
  desc->flags |= BMP_ALLOCATED | BMP_DISK;
  return true;
}

}  // namespace pntg::test
