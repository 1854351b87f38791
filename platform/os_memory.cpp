// Global memory and anonymous mappings of the OS layer.
//
// Global-memory blocks live in a handle table with a lock count each; their
// bytes come from the C heap, zero-filled by calloc, which for a large
// block takes fresh zero pages from the system without touching them, so a
// block costs memory only as it is written. A mapping object owns one
// anonymous private mmap region, which gives committed-on-touch zero-filled
// pages; its views all return that region, counted, and the region is
// unmapped once the handle is closed and the last view is gone.
#include "pntg/os_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/handle_table.h"
#include "platform/os_memory_internal.h"
#include "pntg/os_hooks.h"

namespace pntg::sys {
namespace {

struct FreeBytes {
  void operator()(uint8_t* p) const { std::free(p); }
};

struct GlobalBlock {
  std::unique_ptr<uint8_t[], FreeBytes> bytes;
  uint32_t size = 0;
  uint32_t flags = 0;
  std::atomic<int32_t> locks{0};
};

// The tables are never destroyed: a module's unload code may still free
// storage during exit.
HandleTable<GlobalBlock>& globalBlocks() {
  static auto* table = new HandleTable<GlobalBlock>(HandleKind::Global);
  return *table;
}

struct MappingObject {
  void* base = nullptr;
  uint32_t size = 0;
  int32_t views = 0;  // guarded by viewMutex
  ~MappingObject() {
    if (base) munmap(base, size);
  }
};

HandleTable<MappingObject>& mappings() {
  static auto* table = new HandleTable<MappingObject>(HandleKind::Mapping);
  return *table;
}

// Mapped views by address. A view keeps its object alive after the handle
// is closed.
std::mutex& viewMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::map<const void*, std::shared_ptr<MappingObject>>& views() {
  static auto* map = new std::map<const void*, std::shared_ptr<MappingObject>>;
  return *map;
}

template <typename T>
uint32_t liveCount(const HandleTable<T>& table) {
  uint32_t n = 0;
  table.findIf([&n](uint32_t, const T&) {
    ++n;
    return false;
  });
  return n;
}

}  // namespace

int32_t closeMapping(uint32_t handle) { return mappings().remove(handle) ? 1 : 0; }

}  // namespace pntg::sys

using namespace pntg::sys;

extern "C" uint32_t osGlobalAlloc(uint32_t flags, uint32_t bytes) {
  if (osShouldFail(OS_FAIL_GLOBAL_ALLOC)) return 0;
  auto block = std::make_shared<GlobalBlock>();
  // At least one byte, so that even an empty block has an address of its own.
  block->bytes.reset(static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1)));
  if (!block->bytes) return 0;
  block->size = bytes;
  block->flags = flags;
  return globalBlocks().add(std::move(block));
}

extern "C" void* osGlobalLock(uint32_t handle) {
  std::shared_ptr<GlobalBlock> block = globalBlocks().get(handle);
  if (!block || osShouldFail(OS_FAIL_GLOBAL_LOCK)) return nullptr;
  ++block->locks;
  return block->bytes.get();
}

extern "C" int32_t osGlobalUnlock(uint32_t handle) {
  std::shared_ptr<GlobalBlock> block = globalBlocks().get(handle);
  if (!block) return 0;
  int32_t locks = block->locks.load();
  while (locks > 0 && !block->locks.compare_exchange_weak(locks, locks - 1)) {
  }
  return locks > 0 ? locks - 1 : 0;
}

extern "C" uint32_t osGlobalHandle(const void* address) {
  if (!address) return 0;
  return globalBlocks().findIf([address](uint32_t, const GlobalBlock& block) { return block.bytes.get() == address; });
}

extern "C" uint32_t osGlobalFree(uint32_t handle) { return globalBlocks().remove(handle) ? 0 : handle; }

extern "C" uint32_t osGlobalSize(uint32_t handle) {
  std::shared_ptr<GlobalBlock> block = globalBlocks().get(handle);
  return block ? block->size : 0;
}

extern "C" uint32_t osCreateMapping(uint32_t protect, uint32_t bytes) {
  if (osShouldFail(OS_FAIL_MAPPING)) return 0;
  if (bytes == 0 || (protect & OS_PAGE_READWRITE) == 0) return 0;
  uint64_t limit;
  if (osLimitGet(OS_LIMIT_MAPPING_BYTES, &limit) && bytes > limit) return 0;
  void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return 0;
  auto object = std::make_shared<MappingObject>();
  object->base = base;
  object->size = bytes;
  uint32_t handle = mappings().add(std::move(object));
  // A full table drops the object, which unmaps its region.
  return handle;
}

extern "C" void* osMapView(uint32_t mapping, uint32_t access) {
  (void)access;  // every view is read-write
  std::shared_ptr<MappingObject> object = mappings().get(mapping);
  if (!object || osShouldFail(OS_FAIL_MAP_VIEW)) return nullptr;
  std::lock_guard<std::mutex> guard(viewMutex());
  ++object->views;
  views()[object->base] = object;
  return object->base;
}

extern "C" int32_t osUnmapView(const void* view) {
  std::shared_ptr<MappingObject> last;  // released after the lock is given up
  std::lock_guard<std::mutex> guard(viewMutex());
  auto found = views().find(view);
  if (found == views().end()) return 0;
  if (--found->second->views == 0) {
    last = std::move(found->second);
    views().erase(found);
  }
  return 1;
}

extern "C" uint32_t osGlobalLiveCount(void) { return liveCount(globalBlocks()); }

extern "C" uint32_t osMappingLiveCount(void) {
  uint32_t open = liveCount(mappings());
  std::lock_guard<std::mutex> guard(viewMutex());
  // Objects whose handle is closed but whose views are still mapped.
  for (const auto& view : views()) {
    if (!mappings().findIf([&view](uint32_t, const MappingObject& m) { return &m == view.second.get(); })) ++open;
  }
  return open;
}
