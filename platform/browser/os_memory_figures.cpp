// The memory figures of the browser variant: the WebAssembly heap. Its
// memory grows on demand up to the most the build allows, and every byte of
// that is the instance's address space; there is no swap.
#include <emscripten/heap.h>
#include <malloc.h>

#include "platform/os_memory_internal.h"

pntg::sys::MemoryFigures pntg::sys::memoryFigures() {
  constexpr uint64_t kPageBytes = 65536;  // a WebAssembly memory page
  uint64_t most = emscripten_get_heap_max();
  uint64_t grown = static_cast<uint64_t>(__builtin_wasm_memory_size(0)) * kPageBytes;
  // Bytes the allocator holds free inside the memory grown so far.
  uint64_t freeInside = static_cast<uint64_t>(mallinfo().fordblks);
  uint64_t inUse = grown > freeInside ? grown - freeInside : 0;
  MemoryFigures figures;
  figures.totalPhys = most;
  figures.availPhys = most > inUse ? most - inUse : 0;
  figures.totalPageFile = figures.totalPhys;
  figures.availPageFile = figures.availPhys;
  figures.totalVirtual = most;
  figures.virtualInUse = inUse;
  return figures;
}
