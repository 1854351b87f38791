// The default file functions, on the OS layer's files.
//
// sysOpen turns runtime open flags and permission modes into an access,
// creation disposition and share mode:
//   access mode 0 -> read (read-only attribute), 1 -> write, 2 or 3 -> both
//   0x100 create -> CREATE_ALWAYS; else 0x200 truncate -> TRUNCATE_EXISTING;
//   else OPEN_EXISTING. The binary flag 0x8000 has no effect.
//   mode 0x80|0x100 -> share read and write; 0x80 -> no sharing; 0x100 -> share
//   read; neither (no caller passes it) -> share read and write.
#include "pntg/context.h"
#include "pntg/os_file.h"

namespace {

struct AccessRule {
  uint32_t desiredAccess;
  uint32_t attributes;
};

constexpr AccessRule kAccessByMode[4] = {
    {OS_GENERIC_READ, OS_FILE_ATTRIBUTE_READONLY},
    {OS_GENERIC_WRITE, OS_FILE_ATTRIBUTE_NORMAL},
    {OS_GENERIC_READ | OS_GENERIC_WRITE, OS_FILE_ATTRIBUTE_NORMAL},
    {OS_GENERIC_READ | OS_GENERIC_WRITE, OS_FILE_ATTRIBUTE_NORMAL},
};

uint32_t creationDisposition(uint32_t flags) {
  if (flags & IO_CREAT) return OS_CREATE_ALWAYS;
  if (flags & IO_TRUNC) return OS_TRUNCATE_EXISTING;
  return OS_OPEN_EXISTING;
}

uint32_t shareMode(uint32_t mode) {
  bool write = mode & IO_MODE_WRITE, read = mode & IO_MODE_READ;
  if (write && !read) return 0;
  if (read && !write) return OS_FILE_SHARE_READ;
  return OS_FILE_SHARE_READ | OS_FILE_SHARE_WRITE;
}

}  // namespace

extern "C" int32_t PNTG_CDECL sysOpen(const char* fileName, uint32_t flags, uint32_t mode, void*) {
  const AccessRule& rule = kAccessByMode[flags & IO_ACCESS_MASK];
  uint32_t handle =
      osCreateFile(fileName, rule.desiredAccess, shareMode(mode), creationDisposition(flags), rule.attributes);
  return handle == OS_INVALID_HANDLE ? -1 : static_cast<int32_t>(handle);
}

extern "C" int32_t PNTG_CDECL sysRead(int32_t handle, void* buffer, uint32_t count, void*) {
  uint32_t done = 0;
  return osReadFile(static_cast<uint32_t>(handle), buffer, count, &done) ? static_cast<int32_t>(done) : -1;
}

extern "C" int32_t PNTG_CDECL sysWrite(int32_t handle, const void* buffer, uint32_t count, void*) {
  if (count == 0) {
    osSetEndOfFile(static_cast<uint32_t>(handle));  // truncation; its result is not reported
    return 0;
  }
  uint32_t done = 0;
  return osWriteFile(static_cast<uint32_t>(handle), buffer, count, &done) ? static_cast<int32_t>(done) : -1;
}

extern "C" int32_t PNTG_CDECL sysSeek(int32_t handle, int32_t offset, int32_t origin, void*) {
  uint32_t method = origin == 0 ? OS_FILE_BEGIN : origin == 1 ? OS_FILE_CURRENT : OS_FILE_END;
  return static_cast<int32_t>(osSetFilePointer(static_cast<uint32_t>(handle), offset, method));
}

extern "C" int32_t PNTG_CDECL sysClose(int32_t handle, void*) {
  return osCloseHandle(static_cast<uint32_t>(handle)) ? 0 : -1;
}

extern "C" int32_t sysDelete(const char* fileName) { return osDeleteFile(fileName) ? 0 : -1; }
