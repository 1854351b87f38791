#include "imaging/indexed_shrink.h"

#include <vector>

#include "imaging/image_bitmap.h"
#include "pntg/context.h"
#include "pntg/copy.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace pntg::tool {
namespace {

// The thread's status callback, taken from it while the band resizes run
// (their own progress would start again at 0 for every row) and given back.
class HeldProgress {
 public:
  HeldProgress() : callback_(ctxGetStatusCallback(&data_)) { ctxSetStatusCallback(nullptr, nullptr); }
  ~HeldProgress() { ctxSetStatusCallback(callback_, data_); }
  HeldProgress(const HeldProgress&) = delete;
  HeldProgress& operator=(const HeldProgress&) = delete;
  int32_t report(int32_t percent) const { return callback_ ? callback_(percent, data_) : SUCCESS; }

 private:
  void* data_ = nullptr;
  StatusCallback callback_;
};

// The band of source rows that target row i of `rows` covers out of
// `sourceRows`: floor(i x sourceRows / rows) up to, not including, the
// same for i + 1.
int32_t bandStart(int64_t i, int32_t sourceRows, int32_t rows) { return int32_t(i * sourceRows / rows); }

}  // namespace

int32_t shrinkIndexed(const Image& image, int32_t width, int32_t height, ResizeMethod method, BitmapDesc* bitmap) {
  HeldProgress progress;
  int32_t r = progress.report(0);
  if (r != SUCCESS) return r;
  BitmapDesc target{};
  std::vector<uint8_t> row;
  for (int32_t i = 0; i < height && r == SUCCESS; ++i) {
    const int32_t first = bandStart(i, image.height, height), end = bandStart(i + 1, image.height, height);
    BitmapDesc band;
    r = bitmapFromImage(expandIndexedRows(image, first, end - first), &band);
    if (r != SUCCESS) break;
    if (i == 0) {
      r = bmpCreateLike(&target, &band, width, height, band.bitsPerPixel, CREATE_ALLOC | CREATE_NO_DISPLAY_STATE);
      row.resize(size_t(target.bytesPerLine));
    }
    if (r == SUCCESS) r = bmpResize(&band, width, 1, resizeFlags(method, &band, width, 1));
    if (r == SUCCESS && bmpGetRow(&band, row.data(), 0, band.bytesPerLine) != band.bytesPerLine) r = ERR_FILE_READ;
    if (r == SUCCESS && bmpPutRow(&target, row.data(), i, target.bytesPerLine) != target.bytesPerLine)
      r = ERR_FILE_WRITE;
    bmpFree(&band);
    if (r == SUCCESS) r = progress.report(int32_t(int64_t{i + 1} * 100 / height));
  }
  if (r != SUCCESS) {
    bmpFree(&target);
    return r;
  }
  *bitmap = target;
  return SUCCESS;
}

}  // namespace pntg::tool
