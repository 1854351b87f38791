// A thread-safe table of OS-layer objects addressed by 32-bit handles.
// Tables are made with `new` and never destroyed, so that code running at
// process exit (a module's unload) still finds them.
//
// A handle is (kind << 28) | (generation << 20) | (slot + 1): bit 31 stays
// clear, so a file handle is never negative; the generation makes a closed
// handle stale instead of naming whatever reuses its slot, so a deleted or
// unknown handle is refused like a bad handle, never dereferenced.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pntg::sys {

enum class HandleKind : uint32_t { File = 1, Global = 2, Mapping = 3, Gdi = 4, Window = 5 };

template <typename T>
class HandleTable {
 public:
  explicit HandleTable(HandleKind kind) : kind_(static_cast<uint32_t>(kind)) {}

  // Stores the object; 0 when the table is full.
  uint32_t add(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t slot = slots_.size();
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i].object) {
        slot = i;
        break;
      }
    }
    if (slot == slots_.size()) {
      if (slot >= kMaxSlots) return 0;
      slots_.push_back({});
    }
    Slot& s = slots_[slot];
    s.generation = (s.generation + 1) & 0xFF;
    s.object = std::move(object);
    return (kind_ << 28) | (s.generation << 20) | static_cast<uint32_t>(slot + 1);
  }

  // The object a live handle names, or null.
  std::shared_ptr<T> get(uint32_t handle) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const Slot* s = find(handle);
    return s ? s->object : nullptr;
  }

  // Removes and returns the object a live handle names, or null.
  std::shared_ptr<T> remove(uint32_t handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    Slot* s = const_cast<Slot*>(find(handle));
    if (!s) return nullptr;
    std::shared_ptr<T> object = std::move(s->object);
    s->object.reset();
    return object;
  }

  // Calls fn(handle, object) for every live object, under the table's lock;
  // the first call returning true ends the walk and its handle is returned.
  template <typename Fn>
  uint32_t findIf(Fn fn) const {
    std::lock_guard<std::mutex> guard(mutex_);
    for (size_t i = 0; i < slots_.size(); ++i) {
      const Slot& s = slots_[i];
      if (!s.object) continue;
      uint32_t handle = (kind_ << 28) | (s.generation << 20) | static_cast<uint32_t>(i + 1);
      if (fn(handle, *s.object)) return handle;
    }
    return 0;
  }

 private:
  static constexpr size_t kMaxSlots = 0xFFFFF;
  struct Slot {
    uint32_t generation = 0;
    std::shared_ptr<T> object;
  };

  const Slot* find(uint32_t handle) const {
    if ((handle >> 28) != kind_) return nullptr;
    uint32_t index = handle & 0xFFFFF;
    if (index == 0 || index > slots_.size()) return nullptr;
    const Slot& s = slots_[index - 1];
    if (!s.object || s.generation != ((handle >> 20) & 0xFF)) return nullptr;
    return &s;
  }

  uint32_t kind_;
  mutable std::mutex mutex_;
  std::vector<Slot> slots_;
};

}  // namespace pntg::sys
