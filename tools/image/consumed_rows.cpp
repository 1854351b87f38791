// Giving back the pages of rows that are done with.
#include "image/consumed_rows.h"

#include <sys/mman.h>
#include <unistd.h>

namespace pntg::tool {
namespace {

constexpr uintptr_t kBandBytes = 1u << 20;

}  // namespace

ConsumedRows::ConsumedRows(Image& image)
    : pixels_(image.pixels.data()),
      stride_(image.stride),
      height_(image.height),
      pageSize_(uintptr_t(sysconf(_SC_PAGESIZE))),
      released_((uintptr_t(pixels_) + pageSize_ - 1) & ~(pageSize_ - 1)) {}

void ConsumedRows::upTo(int32_t rows) {
  const uintptr_t end = (uintptr_t(pixels_) + uintptr_t(rows) * stride_) & ~(pageSize_ - 1);
  if (end <= released_ || (end - released_ < kBandBytes && rows < height_)) return;
  // The pages are named by address, as the system call takes them.
  madvise(reinterpret_cast<void*>(released_), end - released_, MADV_DONTNEED);  // NOLINT(performance-no-int-to-ptr)
  released_ = end;
}

}  // namespace pntg::tool
