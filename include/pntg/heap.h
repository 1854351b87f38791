/* The one heap wrapper for all module and core heap use. Every function
 * returns null on failure; heapFailNth makes chosen allocations fail so that
 * every ERR_NOMEM path can be reached in a test. */
#ifndef PNTG_HEAP_H
#define PNTG_HEAP_H

#include "pntg/abi.h"

PNTG_EXTERN_C_BEGIN

void* heapAlloc(uint32_t bytes);
void* heapAllocZero(uint32_t bytes);
/* A zero-filled block that starts on a cache line and fills whole lines, so
 * that no other block shares a line with it: for records one thread writes
 * while others read their neighbours. Released by heapFree; not for
 * heapRealloc. */
void* heapAllocZeroLines(uint32_t bytes);
/* Resizes a block (null: a new block). On failure the old block is kept. */
void* heapRealloc(void* block, uint32_t bytes);
void heapFree(void* block);

/* From the nth next allocation on (1 = the very next; heapAlloc, heapAllocZero
 * and heapRealloc all count), `count` allocations fail; -1 fails all from
 * there on. nth 0 disarms. Process-wide. */
void heapFailNth(int32_t nth, int32_t count);

/* Allocations made so far (for tests that step a failure through every one). */
uint32_t heapAllocationCount(void);

PNTG_EXTERN_C_END

#ifdef __cplusplus
#include <utility>
namespace pntg {
/* A heap block released when the scope ends, for functions with one exit. */
class HeapBuffer {
 public:
  HeapBuffer() = default;
  explicit HeapBuffer(uint32_t bytes, bool zero = false) : p_(zero ? heapAllocZero(bytes) : heapAlloc(bytes)) {}
  ~HeapBuffer() { heapFree(p_); }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  HeapBuffer(HeapBuffer&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  HeapBuffer& operator=(HeapBuffer&& o) noexcept {
    if (this != &o) {
      heapFree(p_);
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  template <typename T = void>
  T* get() const {
    return static_cast<T*>(p_);
  }
  explicit operator bool() const { return p_ != nullptr; }
  void* release() { return std::exchange(p_, nullptr); }

 private:
  void* p_ = nullptr;
};
}  // namespace pntg
#endif

#endif
