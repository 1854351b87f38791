// The tool's I/O functions over the system's file descriptors.
#include "macpaint/host_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "io/standard_input.h"
#include "pntg/macpaint.h"

namespace pntg::tool {
namespace {

// Handles are the system's file descriptors: no table, no lock, so that
// files of a batch are read side by side, each read one system call.
int openFlags(uint32_t flags) {
  uint32_t access = flags & IO_ACCESS_MASK;
  int f = access == IO_RDONLY ? O_RDONLY : access == IO_WRONLY ? O_WRONLY : O_RDWR;
  if (flags & IO_CREAT) f |= O_CREAT;
  if (flags & IO_TRUNC) f |= O_TRUNC;
  return f | O_CLOEXEC;
}

// Standard input as a MacPaint file: a file in memory of its own for each
// open, so that the module can seek in it as in any file, holding as much as
// the largest MacPaint file with its MacBinary header (the loader reads no
// further).
int openStandardInput() {
  std::string error;
  return openStandardInputCopy(MACPAINT_MAX_FILE_BYTES, &error);
}

int32_t PNTG_CDECL hostOpen(const char* name, uint32_t flags, uint32_t, void*) {
  if (!name) return -1;
  if (std::strcmp(name, "-") == 0 && (flags & IO_ACCESS_MASK) == IO_RDONLY) return openStandardInput();
  int fd = ::open(name, openFlags(flags), 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int why = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = why;
    return -1;
  }
  return fd;
}

int32_t PNTG_CDECL hostRead(int32_t handle, void* buffer, uint32_t count, void*) {
  ssize_t n;
  do {
    n = ::read(handle, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<int32_t>(n);
}

int32_t PNTG_CDECL hostWrite(int32_t handle, const void* buffer, uint32_t count, void*) {
  if (count == 0) {  // the file ends at the current position
    off_t here = ::lseek(handle, 0, SEEK_CUR);
    if (here >= 0) (void)::ftruncate(handle, here);
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t written = 0;
  while (written < count) {
    ssize_t n = ::write(handle, bytes + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    written += static_cast<uint32_t>(n);
  }
  return static_cast<int32_t>(written);
}

int32_t PNTG_CDECL hostSeek(int32_t handle, int32_t offset, int32_t origin, void*) {
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t at = ::lseek(handle, offset, whence);
  return at < 0 || at > INT32_MAX ? -1 : static_cast<int32_t>(at);
}

int32_t PNTG_CDECL hostCloseFn(int32_t handle, void*) { return ::close(handle) == 0 ? 0 : -1; }

// The memory file's handle: any that is not negative.
constexpr int32_t kMemoryHandle = 0;

int32_t PNTG_CDECL memoryOpen(const char* name, uint32_t flags, uint32_t, void* userData) {
  if (!name || (flags & IO_ACCESS_MASK) != IO_RDONLY) return -1;
  static_cast<MemoryFile*>(userData)->position = 0;
  return kMemoryHandle;
}

int32_t PNTG_CDECL memoryRead(int32_t handle, void* buffer, uint32_t count, void* userData) {
  auto* file = static_cast<MemoryFile*>(userData);
  if (handle != kMemoryHandle) return -1;
  const size_t left = file->position < file->bytes.size() ? file->bytes.size() - file->position : 0;
  const size_t n = std::min<size_t>({count, left, size_t(INT32_MAX)});
  if (n) std::memcpy(buffer, file->bytes.data() + file->position, n);
  file->position += n;
  return static_cast<int32_t>(n);
}

int32_t PNTG_CDECL memoryWrite(int32_t, const void*, uint32_t, void*) { return -1; }

int32_t PNTG_CDECL memorySeek(int32_t handle, int32_t offset, int32_t origin, void* userData) {
  auto* file = static_cast<MemoryFile*>(userData);
  if (handle != kMemoryHandle) return -1;
  const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(file->position) : int64_t(file->bytes.size());
  const int64_t at = base + offset;
  if (at < 0 || at > INT32_MAX) return -1;
  file->position = size_t(at);
  return static_cast<int32_t>(at);
}

int32_t PNTG_CDECL memoryClose(int32_t handle, void*) { return handle == kMemoryHandle ? 0 : -1; }

}  // namespace

HostSettings memoryHostSettings(MemoryFile* file) {
  return hostSettingsWithIo(memoryOpen, memoryRead, memoryWrite, memorySeek, memoryClose, file);
}

HostSettings hostSettings() {
  return hostSettingsWithIo(hostOpen, hostRead, hostWrite, hostSeek, hostCloseFn, nullptr);
}

int32_t hostOpenForReading(const std::string& path, std::string* why) {
  errno = 0;
  int32_t handle = hostOpen(path.c_str(), IO_RDONLY | IO_BINARY, IO_MODE_READ, nullptr);
  if (handle < 0 && why) *why = errno ? std::strerror(errno) : "cannot open";
  return handle;
}

void hostClose(int32_t handle) { hostCloseFn(handle, nullptr); }

}  // namespace pntg::tool
