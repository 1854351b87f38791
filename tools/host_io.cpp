// The tool's I/O functions over C stdio streams.
#include "tools/host_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace pntgtool {
namespace {

struct OpenFile {
  std::FILE* stream = nullptr;
  std::string path;
};

// Standard input as a MacPaint file: its first bytes, read once (the loader
// reads no more than this), and opened as a stream over memory so that the
// module can seek in it as in any file.
constexpr size_t kStandardInputBytes = 60000;

std::FILE* openStandardInput() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kStandardInputBytes);
    b.resize(std::fread(b.data(), 1, b.size(), stdin));
    return b;
  }();
  if (bytes.empty()) return std::fopen("/dev/null", "rb");  // fmemopen refuses an empty buffer
  return fmemopen(bytes.data(), bytes.size(), "rb");
}

std::mutex tableMutex;
std::vector<OpenFile> table;  // handle h is table[h - 1]

OpenFile* fileOf(int32_t handle) {
  if (handle < 1 || static_cast<size_t>(handle) > table.size()) return nullptr;
  OpenFile* f = &table[static_cast<size_t>(handle) - 1];
  return f->stream ? f : nullptr;
}

const char* streamMode(uint32_t flags) {
  uint32_t access = flags & IO_ACCESS_MASK;
  if (access == IO_RDONLY) return "rb";
  if (flags & (IO_CREAT | IO_TRUNC)) return "w+b";
  return "r+b";
}

int32_t PNTG_CDECL hostOpen(const char* name, uint32_t flags, uint32_t, void*) {
  if (!name) return -1;
  std::error_code ec;
  if (std::filesystem::is_directory(name, ec)) return -1;
  const bool standardInput = std::strcmp(name, "-") == 0 && (flags & IO_ACCESS_MASK) == IO_RDONLY;
  std::FILE* stream = standardInput ? openStandardInput() : std::fopen(name, streamMode(flags));
  if (!stream) return -1;
  std::lock_guard<std::mutex> guard(tableMutex);
  // A closed handle's entry is used again, so that a long batch keeps the
  // table as small as the files open at once.
  auto slot = std::find_if(table.begin(), table.end(), [](const OpenFile& f) { return !f.stream; });
  if (slot == table.end()) slot = table.insert(table.end(), OpenFile{});
  *slot = OpenFile{stream, name};
  return static_cast<int32_t>(slot - table.begin()) + 1;
}

int32_t PNTG_CDECL hostRead(int32_t handle, void* buffer, uint32_t count, void*) {
  std::lock_guard<std::mutex> guard(tableMutex);
  OpenFile* f = fileOf(handle);
  if (!f) return -1;
  size_t n = std::fread(buffer, 1, count, f->stream);
  return std::ferror(f->stream) ? -1 : static_cast<int32_t>(n);
}

int32_t PNTG_CDECL hostWrite(int32_t handle, const void* buffer, uint32_t count, void*) {
  std::lock_guard<std::mutex> guard(tableMutex);
  OpenFile* f = fileOf(handle);
  if (!f) return -1;
  if (count == 0) {  // the file ends at the current position
    long here = std::ftell(f->stream);
    std::fflush(f->stream);
    std::error_code ec;
    std::filesystem::resize_file(f->path, static_cast<uintmax_t>(here), ec);
    return 0;
  }
  size_t n = std::fwrite(buffer, 1, count, f->stream);
  return n == count ? static_cast<int32_t>(n) : -1;
}

int32_t PNTG_CDECL hostSeek(int32_t handle, int32_t offset, int32_t origin, void*) {
  std::lock_guard<std::mutex> guard(tableMutex);
  OpenFile* f = fileOf(handle);
  if (!f) return -1;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  if (std::fseek(f->stream, offset, whence) != 0) return -1;
  return static_cast<int32_t>(std::ftell(f->stream));
}

int32_t PNTG_CDECL hostCloseFn(int32_t handle, void*) {
  std::lock_guard<std::mutex> guard(tableMutex);
  OpenFile* f = fileOf(handle);
  if (!f) return -1;
  int r = std::fclose(f->stream);
  f->stream = nullptr;
  return r == 0 ? 0 : -1;
}

}  // namespace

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

}  // namespace pntgtool
