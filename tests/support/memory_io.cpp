/*
 * Serves named byte vectors through open, read, write, seek and close callbacks, which find the
 * MemoryFiles object again in their last argument. An open records a name, a position and an open
 * flag; the other callbacks turn the handle into that record and fail with -1 when it is not open.
 * Each callback counts its call before any check, so failed calls are counted too.
 */
#include "support/memory_io.h"

#include <algorithm>
#include <cstring>

namespace pntgtest {

MemoryFiles::MemoryFiles() = default;

HostSettings MemoryFiles::settings() const {
  // The callbacks change counters and files through this pointer, so the object must not itself be
  // const and must outlive the use of the settings.
  return hostSettingsWithIo(openFn, readFn, writeFn, seekFn, closeFn, const_cast<MemoryFiles*>(this));
}

void MemoryFiles::put(const std::string& name, std::vector<uint8_t> bytes) { files_[name] = std::move(bytes); }

const std::vector<uint8_t>* MemoryFiles::get(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

int32_t MemoryFiles::openHandle(const std::string& name) {
  if (!files_.count(name)) return -1;
  // Entries are appended and not reused: after 1 is closed, the next open still gives 2.
  handles_.push_back({name, 0, true});
  return static_cast<int32_t>(handles_.size());
}

int32_t MemoryFiles::openCount() const {
  return static_cast<int32_t>(std::count_if(handles_.begin(), handles_.end(), [](const Open& o) { return o.open; }));
}

MemoryFiles::Open* MemoryFiles::handle(int32_t h) {
  if (h < 1 || static_cast<size_t>(h) > handles_.size()) return nullptr;
  Open* o = &handles_[static_cast<size_t>(h) - 1];
  return o->open ? o : nullptr;
}

int32_t MemoryFiles::openFn(const char* name, uint32_t flags, uint32_t, void* self) {
  auto* m = static_cast<MemoryFiles*>(self);
  ++m->opens;
  if (!name) return -1;
  // Either flag empties an existing file, and operator[] creates a missing one, so openHandle then
  // finds the name.
  if (flags & (IO_CREAT | IO_TRUNC)) m->files_[name].clear();
  return m->openHandle(name);
}

int32_t MemoryFiles::readFn(int32_t h, void* buf, uint32_t count, void* self) {
  auto* m = static_cast<MemoryFiles*>(self);
  ++m->reads;
  m->largestRead = std::max(m->largestRead, count);
  Open* o = m->handle(h);
  if (!o) return -1;
  const std::vector<uint8_t>& bytes = m->files_[o->name];
  // A seek may leave the position past the end; that reads as 0 bytes instead of wrapping the
  // unsigned difference.
  uint32_t left = o->position < bytes.size() ? static_cast<uint32_t>(bytes.size()) - o->position : 0;
  uint32_t n = std::min(count, left);
  // With 100 bytes left, a request for 64 and a cap of 10, the read returns 10 while largestRead
  // records 64.
  if (m->readCap) n = std::min(n, m->readCap);
  if (n) std::memcpy(buf, bytes.data() + o->position, n);
  o->position += n;
  m->bytesRead += n;
  return static_cast<int32_t>(n);
}

int32_t MemoryFiles::writeFn(int32_t h, const void* buf, uint32_t count, void* self) {
  auto* m = static_cast<MemoryFiles*>(self);
  ++m->writes;
  Open* o = m->handle(h);
  if (!o) return -1;
  std::vector<uint8_t>& bytes = m->files_[o->name];
  // A write of no bytes sets the file's length to the position, cutting it or extending it with
  // zeros.
  if (count == 0) {
    bytes.resize(o->position);
    return 0;
  }
  if (bytes.size() < o->position + count) bytes.resize(o->position + count);
  std::memcpy(bytes.data() + o->position, buf, count);
  o->position += count;
  return static_cast<int32_t>(count);
}

int32_t MemoryFiles::seekFn(int32_t h, int32_t offset, int32_t origin, void* self) {
  auto* m = static_cast<MemoryFiles*>(self);
  ++m->seeks;
  Open* o = m->handle(h);
  if (!o) return -1;
  // Any origin other than 0 and 1 counts from the end.
  int64_t base = origin == 0 ? 0 : origin == 1 ? o->position : static_cast<int64_t>(m->files_[o->name].size());
  int64_t pos = base + offset;
  if (pos < 0) return -1;
  o->position = static_cast<uint32_t>(pos);
  return static_cast<int32_t>(pos);
}

int32_t MemoryFiles::closeFn(int32_t h, void* self) {
  auto* m = static_cast<MemoryFiles*>(self);
  ++m->closes;
  Open* o = m->handle(h);
  if (!o) return -1;
  o->open = false;
  return 0;
}

}  // namespace pntgtest
