// Single anonymous mappings: committed zero-filled read-write pages, viewed
// whole, optionally with the first byte moved to a 32-byte boundary.
#include "pntg/os_file.h"
#include "pntg/os_memory.h"
#include "pntg/storage.h"
#include "runtime/checked_size.h"

namespace {

constexpr uint32_t kAlignment = 32;
constexpr uint32_t kProtection = OS_PAGE_READWRITE | OS_SEC_COMMIT | OS_SEC_NOCACHE;  // 0x18000004

}  // namespace

extern "C" int32_t mapCreate(uint32_t bytes, OsHandle* handle, void** view, int32_t* alignment) {
  if (alignment) {
    // Room for moving the first byte up to the next boundary.
    const pntg::CheckedSize padded = pntg::CheckedSize(bytes).plus(kAlignment - 1);
    if (!padded.ok()) return 0;
    bytes = padded.value();
  }
  uint32_t mapping = osCreateMapping(kProtection, bytes);
  if (!mapping) return 0;
  auto* base = static_cast<uint8_t*>(osMapView(mapping, OS_FILE_MAP_WRITE));
  if (!base) {
    osCloseHandle(mapping);
    return 0;
  }
  if (alignment) {
    uintptr_t address = reinterpret_cast<uintptr_t>(base);
    uint32_t shift = static_cast<uint32_t>(((address + kAlignment - 1) & ~uintptr_t{kAlignment - 1}) - address);
    *alignment = static_cast<int32_t>(shift);
    base += shift;
  }
  *handle = mapping;
  *view = base;
  return 1;
}

extern "C" void mapRelease(OsHandle handle, void* view, int32_t alignOffset) {
  osUnmapView(static_cast<uint8_t*>(view) - alignOffset);
  osCloseHandle(handle);
}
