// Tables handed to the host live in movable shareable global memory, kept
// locked for their whole life so that they have a plain address.
#include "pntg/os_memory.h"
#include "pntg/storage.h"

extern "C" void* gmemAlloc(uint32_t bytes) {
  uint32_t handle = osGlobalAlloc(OS_GMEM_MOVEABLE | OS_GMEM_DDESHARE, bytes);
  if (!handle) return nullptr;
  void* block = osGlobalLock(handle);
  if (!block) osGlobalFree(handle);  // a block without an address is of no use
  return block;
}

extern "C" int32_t gmemFree(void* block) {
  uint32_t handle = osGlobalHandle(block);
  osGlobalUnlock(handle);
  osGlobalFree(handle);
  return 0;
}
