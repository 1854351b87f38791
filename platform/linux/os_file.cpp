// Files with the open, share and creation semantics the module expects, on
// the system's files.
//
// Share modes are honoured between the handles of this process: every open
// handle remembers its file identity (device, inode), its access and its
// share mode, and a new open of the same file is refused when the two do not
// allow each other's access. The check and the open run under one lock, so
// that a refused open never truncates or creates anything.
#include "pntg/os_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "platform/handle_table.h"
#include "platform/os_file_internal.h"
#include "pntg/os_hooks.h"

namespace {

using pntg::sys::HandleKind;
using pntg::sys::sharingConflict;

struct FileObject {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  uint32_t access = 0;
  uint32_t share = 0;
  ~FileObject() {
    if (fd >= 0) ::close(fd);
  }
};

// Never destroyed: a module's unload code may still close files during exit.
pntg::sys::HandleTable<FileObject>& files() {
  static auto* table = new pntg::sys::HandleTable<FileObject>(HandleKind::File);
  return *table;
}

std::mutex& openMutex() {
  static std::mutex m;
  return m;
}

int openFlags(uint32_t access, uint32_t disposition) {
  int flags = O_CLOEXEC;
  bool r = access & OS_GENERIC_READ, w = access & OS_GENERIC_WRITE;
  flags |= (r && w) ? O_RDWR : w ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case OS_CREATE_NEW: return flags | O_CREAT | O_EXCL;
    case OS_CREATE_ALWAYS: return flags | O_CREAT | O_TRUNC;
    case OS_OPEN_EXISTING: return flags;
    case OS_OPEN_ALWAYS: return flags | O_CREAT;
    case OS_TRUNCATE_EXISTING: return w ? flags | O_TRUNC : -1;
    default: return -1;
  }
}

std::shared_ptr<FileObject> fileOf(uint32_t handle) { return files().get(handle); }

}  // namespace

extern "C" uint32_t osCreateFile(const char* name, uint32_t desiredAccess, uint32_t shareMode,
                                 uint32_t creationDisposition, uint32_t attributes) {
  if (!name || osShouldFail(OS_FAIL_FILE_OPEN)) return OS_INVALID_HANDLE;
  int flags = openFlags(desiredAccess, creationDisposition);
  if (flags < 0) return OS_INVALID_HANDLE;

  std::lock_guard<std::mutex> guard(openMutex());
  struct stat st;
  if (::stat(name, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return OS_INVALID_HANDLE;  // directories are not files
    uint32_t held = files().findIf([&](uint32_t, const FileObject& f) {
      return f.device == st.st_dev && f.inode == st.st_ino &&
             sharingConflict(f.access, f.share, desiredAccess, shareMode);
    });
    if (held != 0) return OS_INVALID_HANDLE;  // sharing violation
  }
  mode_t mode = (attributes & OS_FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd;
  do {
    fd = ::open(name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OS_INVALID_HANDLE;

  auto file = std::make_shared<FileObject>();
  file->fd = fd;
  if (::fstat(fd, &st) != 0) return OS_INVALID_HANDLE;  // file closes the descriptor
  file->device = st.st_dev;
  file->inode = st.st_ino;
  file->access = desiredAccess;
  file->share = shareMode;
  uint32_t handle = files().add(file);
  return handle ? handle : OS_INVALID_HANDLE;
}

namespace {

// Repeats step(fd, bytes moved so far), one read or write of the rest,
// until all `count` bytes are moved, as a file call does. A step that moves
// nothing ends a read (end of file) and fails a write. 1 with *done bytes
// moved, 0 on failure.
template <typename Step>
int32_t moveAll(uint32_t handle, const void* buffer, uint32_t count, uint32_t* done, bool nothingEnds, Step step) {
  if (done) *done = 0;
  auto file = fileOf(handle);
  if (!file || (count && !buffer)) return 0;
  uint32_t total = 0;
  while (total < count) {
    ssize_t n = step(file->fd, total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n == 0 && !nothingEnds)) return 0;
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  if (done) *done = total;
  return 1;
}

}  // namespace

extern "C" int32_t osReadFile(uint32_t handle, void* buffer, uint32_t count, uint32_t* done) {
  return moveAll(handle, buffer, count, done, true,
                 [&](int fd, uint32_t at) { return ::read(fd, static_cast<char*>(buffer) + at, count - at); });
}

extern "C" int32_t osWriteFile(uint32_t handle, const void* buffer, uint32_t count, uint32_t* done) {
  return moveAll(handle, buffer, count, done, false,
                 [&](int fd, uint32_t at) { return ::write(fd, static_cast<const char*>(buffer) + at, count - at); });
}

extern "C" int32_t osSetEndOfFile(uint32_t handle) {
  auto file = fileOf(handle);
  if (!file) return 0;
  off_t here = ::lseek(file->fd, 0, SEEK_CUR);
  return here >= 0 && ::ftruncate(file->fd, here) == 0;
}

extern "C" uint32_t osSetFilePointer(uint32_t handle, int32_t offset, uint32_t method) {
  auto file = fileOf(handle);
  if (!file) return 0xFFFFFFFFu;
  int whence = method == OS_FILE_BEGIN ? SEEK_SET : method == OS_FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(file->fd, offset, whence);
  if (pos < 0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(pos);
}

int32_t pntg::sys::closeFile(uint32_t handle) { return files().remove(handle) != nullptr; }

extern "C" int32_t osDeleteFile(const char* name) {
  if (!name) return 0;
  struct stat st;
  if (::lstat(name, &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return ::unlink(name) == 0;
}
