// One read-only in-memory file behind a host's I/O functions, for the fuzz
// targets: the module reads the fuzz input through HostSettings exactly as
// it reads a host's file. Reads past the end return 0; the file can be
// opened by any name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pntg/filter_api.h"

namespace pntgfuzz {

class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : data_(data), size_(static_cast<uint32_t>(size)) {}

  HostSettings settings() { return hostSettingsWithIo(open, read, write, seek, close, this); }
  static constexpr int32_t kHandle = 1;

 private:
  static MemoryFile* self(void* user) { return static_cast<MemoryFile*>(user); }
  static int32_t PNTG_CDECL open(const char*, uint32_t, uint32_t, void* user) {
    self(user)->position_ = 0;
    return kHandle;
  }
  static int32_t PNTG_CDECL read(int32_t, void* buffer, uint32_t count, void* user) {
    MemoryFile* f = self(user);
    uint32_t n = std::min(count, f->size_ - std::min(f->position_, f->size_));
    if (n) std::memcpy(buffer, f->data_ + f->position_, n);
    f->position_ += n;
    return static_cast<int32_t>(n);
  }
  static int32_t PNTG_CDECL write(int32_t, const void*, uint32_t, void*) { return -1; }
  static int32_t PNTG_CDECL seek(int32_t, int32_t offset, int32_t origin, void* user) {
    MemoryFile* f = self(user);
    int64_t base = origin == 0 ? 0 : origin == 1 ? f->position_ : f->size_;
    if (base + offset < 0) return -1;
    f->position_ = static_cast<uint32_t>(base + offset);
    return static_cast<int32_t>(f->position_);
  }
  static int32_t PNTG_CDECL close(int32_t, void*) { return 0; }

  const uint8_t* data_;
  uint32_t size_;
  uint32_t position_ = 0;
};

}  // namespace pntgfuzz
