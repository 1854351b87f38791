// In-memory files behind a host's I/O functions: the one in-memory host of
// the tests, fuzz targets and benchmarks. The module reads and writes them
// through HostSettings exactly as it would a host's own files, and the
// counters and the per-read cap let tests check what it asked for.
// Header-only, so that the fuzz targets and benchmarks can use it without
// the test libraries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pntg/filter_api.h"

namespace pntg::test {

class MemoryFiles {
 public:
  // HostSettings whose functions work on this object (passed as ioUserData).
  HostSettings settings() { return hostSettingsWithIo(openFn, readFn, writeFn, seekFn, closeFn, this); }

  // Adds or replaces a named file; opening it by name finds it.
  void put(const std::string& name, std::vector<uint8_t> bytes) { files_[name] = std::move(bytes); }
  void put(const std::string& name, const uint8_t* data, size_t size) { files_[name].assign(data, data + size); }
  const std::vector<uint8_t>* get(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
  }

  // Opens a file directly, as a host that opened it itself: a handle, or -1
  // when there is no such file. Handles are 1, 2, ...; a closed handle's
  // number is given to the next file opened.
  int32_t openHandle(const std::string& name) {
    auto it = files_.find(name);
    if (it == files_.end()) return -1;
    auto slot = std::find_if(handles_.begin(), handles_.end(), [](const Open& o) { return !o.bytes; });
    if (slot == handles_.end()) slot = handles_.insert(handles_.end(), Open{});
    *slot = Open{&it->second, 0};
    return static_cast<int32_t>(slot - handles_.begin()) + 1;
  }

  // Handles currently open.
  int32_t openCount() const {
    return static_cast<int32_t>(std::count_if(handles_.begin(), handles_.end(), [](const Open& o) { return o.bytes; }));
  }

  // Reads return at most this many bytes each (0: no cap).
  uint32_t readCap = 0;
  // Counters of calls and bytes.
  uint32_t opens = 0, reads = 0, writes = 0, seeks = 0, closes = 0;
  uint64_t bytesRead = 0;
  // Largest single read request.
  uint32_t largestRead = 0;

 private:
  struct Open {
    std::vector<uint8_t>* bytes = nullptr;  // null: the handle is closed
    uint32_t position = 0;
  };
  std::map<std::string, std::vector<uint8_t>> files_;  // nodes stay put, so handles may point into it
  std::vector<Open> handles_;                          // handle h is handles_[h - 1]

  static MemoryFiles* self(void* user) { return static_cast<MemoryFiles*>(user); }
  Open* handle(int32_t h) {
    if (h < 1 || static_cast<size_t>(h) > handles_.size()) return nullptr;
    Open* o = &handles_[static_cast<size_t>(h) - 1];
    return o->bytes ? o : nullptr;
  }

  static int32_t PNTG_CDECL openFn(const char* name, uint32_t flags, uint32_t, void* user) {
    MemoryFiles* m = self(user);
    ++m->opens;
    if (!name) return -1;
    if (flags & (IO_CREAT | IO_TRUNC)) m->files_[name].clear();
    return m->openHandle(name);
  }
  static int32_t PNTG_CDECL readFn(int32_t h, void* buffer, uint32_t count, void* user) {
    MemoryFiles* m = self(user);
    ++m->reads;
    m->largestRead = std::max(m->largestRead, count);
    Open* o = m->handle(h);
    if (!o) return -1;
    const std::vector<uint8_t>& bytes = *o->bytes;
    uint32_t left = o->position < bytes.size() ? static_cast<uint32_t>(bytes.size()) - o->position : 0;
    uint32_t n = std::min(count, left);
    if (m->readCap) n = std::min(n, m->readCap);
    if (n) std::memcpy(buffer, bytes.data() + o->position, n);
    o->position += n;
    m->bytesRead += n;
    return static_cast<int32_t>(n);
  }
  static int32_t PNTG_CDECL writeFn(int32_t h, const void* buffer, uint32_t count, void* user) {
    MemoryFiles* m = self(user);
    ++m->writes;
    Open* o = m->handle(h);
    if (!o) return -1;
    std::vector<uint8_t>& bytes = *o->bytes;
    if (count == 0) {
      bytes.resize(o->position);
      return 0;
    }
    const auto* from = static_cast<const uint8_t*>(buffer);
    if (o->position == bytes.size()) {
      bytes.insert(bytes.end(), from, from + count);  // appending: one copy, no zero fill first
    } else {
      if (bytes.size() < o->position + count) bytes.resize(o->position + count);
      std::memcpy(bytes.data() + o->position, from, count);
    }
    o->position += count;
    return static_cast<int32_t>(count);
  }
  static int32_t PNTG_CDECL seekFn(int32_t h, int32_t offset, int32_t origin, void* user) {
    MemoryFiles* m = self(user);
    ++m->seeks;
    Open* o = m->handle(h);
    if (!o) return -1;
    int64_t base = origin == 0 ? 0 : origin == 1 ? o->position : static_cast<int64_t>(o->bytes->size());
    int64_t pos = base + offset;
    if (pos < 0) return -1;
    o->position = static_cast<uint32_t>(pos);
    return static_cast<int32_t>(pos);
  }
  static int32_t PNTG_CDECL closeFn(int32_t h, void* user) {
    MemoryFiles* m = self(user);
    ++m->closes;
    Open* o = m->handle(h);
    if (!o) return -1;
    o->bytes = nullptr;
    return 0;
  }
};

}  // namespace pntg::test
