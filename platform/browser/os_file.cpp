// Files with the open, share and creation semantics the module expects, kept
// in memory: a page has no file system, so the host puts a file's bytes in
// by name (osMemoryFilePut) and reads written files out the same way.
//
// A file is a byte vector in a folder of names. An open handle holds the
// file itself, its position, access and share mode: deleting or replacing a
// name leaves open handles on the file they opened, as on the system's
// files. Share modes are honoured between open handles of one file.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/handle_table.h"
#include "platform/os_file_internal.h"
#include "pntg/os_file.h"
#include "pntg/os_hooks.h"
#include "pntg/os_memory_files.h"

namespace {

using pntg::sys::HandleKind;
using pntg::sys::sharingConflict;

struct MemoryFile {
  std::vector<uint8_t> bytes;
  bool readOnly = false;
};

struct OpenFile {
  std::shared_ptr<MemoryFile> file;
  uint32_t position = 0;
  uint32_t access = 0;
  uint32_t share = 0;
};

// Never destroyed, like every table of the layer (see handle_table.h).
pntg::sys::HandleTable<OpenFile>& openFiles() {
  static auto* table = new pntg::sys::HandleTable<OpenFile>(HandleKind::File);
  return *table;
}

// The folder: names to files. Guarded by folderMutex, which an open holds
// across its checks and its change of the folder.
std::map<std::string, std::shared_ptr<MemoryFile>>& folder() {
  static auto* names = new std::map<std::string, std::shared_ptr<MemoryFile>>;
  return *names;
}
std::mutex& folderMutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::shared_ptr<MemoryFile> fileNamed(const std::string& name) {
  auto found = folder().find(name);
  return found == folder().end() ? nullptr : found->second;
}

bool writes(uint32_t access) { return (access & OS_GENERIC_WRITE) != 0; }

// The file an open of `name` with `disposition` works on, made or emptied as
// the disposition says; null when the disposition refuses.
std::shared_ptr<MemoryFile> fileFor(const std::string& name, uint32_t access, uint32_t disposition,
                                    uint32_t attributes) {
  std::shared_ptr<MemoryFile> file = fileNamed(name);
  auto make = [&] {
    file = std::make_shared<MemoryFile>();
    file->readOnly = (attributes & OS_FILE_ATTRIBUTE_READONLY) != 0;
    folder()[name] = file;
    return file;
  };
  switch (disposition) {
    case OS_CREATE_NEW: return file ? nullptr : make();
    case OS_CREATE_ALWAYS:
      if (!file) return make();
      file->bytes.clear();
      return file;
    case OS_OPEN_EXISTING: return file;
    case OS_OPEN_ALWAYS: return file ? file : make();
    case OS_TRUNCATE_EXISTING:
      if (!file || !writes(access)) return nullptr;
      file->bytes.clear();
      return file;
    default: return nullptr;
  }
}

std::shared_ptr<OpenFile> openFileOf(uint32_t handle) { return openFiles().get(handle); }

}  // namespace

extern "C" uint32_t osCreateFile(const char* name, uint32_t desiredAccess, uint32_t shareMode,
                                 uint32_t creationDisposition, uint32_t attributes) {
  if (!name || !*name || osShouldFail(OS_FAIL_FILE_OPEN)) return OS_INVALID_HANDLE;
  if (creationDisposition < OS_CREATE_NEW || creationDisposition > OS_TRUNCATE_EXISTING) return OS_INVALID_HANDLE;
  std::lock_guard<std::mutex> guard(folderMutex());
  if (std::shared_ptr<MemoryFile> existing = fileNamed(name)) {
    if (existing->readOnly && writes(desiredAccess)) return OS_INVALID_HANDLE;
    uint32_t held = openFiles().findIf([&](uint32_t, const OpenFile& f) {
      return f.file == existing && sharingConflict(f.access, f.share, desiredAccess, shareMode);
    });
    if (held != 0) return OS_INVALID_HANDLE;  // sharing violation
  }
  auto open = std::make_shared<OpenFile>();
  open->file = fileFor(name, desiredAccess, creationDisposition, attributes);
  if (!open->file) return OS_INVALID_HANDLE;
  open->access = desiredAccess;
  open->share = shareMode;
  uint32_t handle = openFiles().add(std::move(open));
  return handle ? handle : OS_INVALID_HANDLE;
}

extern "C" int32_t osReadFile(uint32_t handle, void* buffer, uint32_t count, uint32_t* done) {
  if (done) *done = 0;
  std::shared_ptr<OpenFile> open = openFileOf(handle);
  if (!open || (count && !buffer) || !(open->access & OS_GENERIC_READ)) return 0;
  const std::vector<uint8_t>& bytes = open->file->bytes;
  uint32_t size = static_cast<uint32_t>(bytes.size());
  uint32_t n = open->position < size ? std::min(count, size - open->position) : 0;
  std::copy_n(bytes.begin() + open->position, n, static_cast<uint8_t*>(buffer));
  open->position += n;
  if (done) *done = n;
  return 1;
}

extern "C" int32_t osWriteFile(uint32_t handle, const void* buffer, uint32_t count, uint32_t* done) {
  if (done) *done = 0;
  std::shared_ptr<OpenFile> open = openFileOf(handle);
  if (!open || (count && !buffer) || !writes(open->access)) return 0;
  if (count > UINT32_MAX - open->position) return 0;  // past a 32-bit size
  std::vector<uint8_t>& bytes = open->file->bytes;
  uint32_t end = open->position + count;
  if (end > bytes.size()) bytes.resize(end);  // a gap after a seek past the end reads as zeros
  std::copy_n(static_cast<const uint8_t*>(buffer), count, bytes.begin() + open->position);
  open->position = end;
  if (done) *done = count;
  return 1;
}

extern "C" int32_t osSetEndOfFile(uint32_t handle) {
  std::shared_ptr<OpenFile> open = openFileOf(handle);
  if (!open || !writes(open->access)) return 0;
  open->file->bytes.resize(open->position);
  return 1;
}

extern "C" uint32_t osSetFilePointer(uint32_t handle, int32_t offset, uint32_t method) {
  std::shared_ptr<OpenFile> open = openFileOf(handle);
  if (!open) return 0xFFFFFFFFu;
  int64_t base = method == OS_FILE_BEGIN     ? 0
                 : method == OS_FILE_CURRENT ? open->position
                                             : static_cast<int64_t>(open->file->bytes.size());
  int64_t position = base + offset;
  if (position < 0 || position > INT32_MAX) return 0xFFFFFFFFu;
  open->position = static_cast<uint32_t>(position);
  return open->position;
}

int32_t pntg::sys::closeFile(uint32_t handle) { return openFiles().remove(handle) != nullptr; }

extern "C" int32_t osDeleteFile(const char* name) {
  if (!name) return 0;
  std::lock_guard<std::mutex> guard(folderMutex());
  return folder().erase(name) == 1;
}

extern "C" int32_t osMemoryFilePut(const char* name, const void* bytes, uint32_t count) {
  if (!name || !*name || (count && !bytes)) return 0;
  auto file = std::make_shared<MemoryFile>();
  const auto* from = static_cast<const uint8_t*>(bytes);
  file->bytes.assign(from, from + count);
  std::lock_guard<std::mutex> guard(folderMutex());
  folder()[name] = std::move(file);
  return 1;
}

extern "C" const uint8_t* osMemoryFileBytes(const char* name, uint32_t* count) {
  if (count) *count = 0;
  if (!name) return nullptr;
  std::lock_guard<std::mutex> guard(folderMutex());
  std::shared_ptr<MemoryFile> file = fileNamed(name);
  if (!file) return nullptr;
  if (count) *count = static_cast<uint32_t>(file->bytes.size());
  static const uint8_t kEmpty = 0;
  return file->bytes.empty() ? &kEmpty : file->bytes.data();
}
