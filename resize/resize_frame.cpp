// The frame of the smoothing resizes. Rows pass through a working format of
// 8 or 16-bit channels:
//
//   source                             working   channels   bitmap side   back by
//   8-bit grey levels (pixelOrder 2)   24        1 x 8 *    GRAY8         as they are
//   other grey levels (pixelOrder 2)   16        1 x 16     its depth     conversion
//   8 bits, rising grey ramp           24        3 x 8      GRAY8         conversion
//   8 bits, any other palette          24        3 x 8      8             dithering
//   16 or 32 bits                      32        4 x 8      its depth     conversion
//   24 bits                            24        3 x 8      24            conversion
//   48 or 64 bits                      same      3/4 x 16   its depth     conversion
//   any other depth (1..7 bits)        24        3 x 8      its depth     dithering
//
// (* the levels of WorkingFormat: one 8-bit channel, the bitmap's bytes.)
// A source row is read, converted in place in the source row buffer and
// resampled horizontally into a working row; the vertical procedure combines
// working rows; a finished row is converted back in the output row (or
// dithered into it) and written. The target is built in a second descriptor
// and replaces the caller's only when everything has succeeded.
#include "resize/resize_frame.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pntg/convert.h"
#include "pntg/copy.h"
#include "pntg/dither.h"
#include "pntg/heap.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace pntg {
namespace {

constexpr uint32_t kGrayInFlags = CVT_SRC_GRAY | CVT_DST_GRAY | CVT_SRC_WINDOW;
constexpr uint32_t kGrayOutFlags = CVT_SRC_GRAY | CVT_DST_GRAY | CVT_DST_WINDOW;
constexpr int32_t kMaxPaletteEntries = 256;

// Bytes of a row of `pixels` pixels at `bits` bits, in whole 32-bit words
// as (pixels x bits + 31) / 8 rounded down to a multiple of 4; 0 when it
// does not fit 32 bits.
uint32_t rowBytes(int32_t pixels, int32_t bits) {
  uint64_t bytes = ((static_cast<uint64_t>(pixels) * static_cast<uint64_t>(bits) + 31) / 8) & ~uint64_t{3};
  return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

// `count` arrays of `samples` elements of `size` bytes; false when one cannot be had.
template <size_t N>
bool obtain(std::array<HeapBuffer, N>& buffers, void** pointers, int32_t count, int32_t samples, uint32_t size,
            bool zero) {
  uint64_t bytes = static_cast<uint64_t>(samples) * size;
  if (count < 0 || count > static_cast<int32_t>(N) || (count > 0 && bytes > UINT32_MAX)) return false;
  for (int32_t i = 0; i < count; ++i) {
    buffers[size_t(i)] = HeapBuffer(static_cast<uint32_t>(bytes), zero);
    if (!buffers[size_t(i)]) return false;
    pointers[i] = buffers[size_t(i)].get();
  }
  return true;
}

// A bitmap's palette for the conversions and the dither state: null for a
// bitmap without one (the default palette of its depth then serves).
struct Palette {
  ColorEntry entries[kMaxPaletteEntries] = {};
  int32_t count = 0;
  bool present = false;
};

Palette paletteOf(const BitmapDesc& bitmap) {
  Palette p;
  if (bitmap.bitsPerPixel > 8 || bitmap.pixelOrder == ORDER_GRAY || !bitmap.hPalette) return p;
  int32_t wanted = std::clamp<int32_t>(bitmap.colors, 0, kMaxPaletteEntries);
  int32_t got = wanted ? palGetEntries(bitmap.hPalette, 0, static_cast<uint32_t>(wanted), p.entries) : 0;
  p.count = std::clamp<int32_t>(got, 0, kMaxPaletteEntries);
  p.present = p.count > 0;
  return p;
}

}  // namespace

WorkingFormat workingFormatOf(const BitmapDesc& source) {
  const int32_t bits = source.bitsPerPixel;
  // 8-bit grey levels are resized as they are, like the levels of a ramp.
  if (source.pixelOrder == ORDER_GRAY && bits == 8) return {24, 3, 8, GRAY8, false, false, true};
  if (source.pixelOrder == ORDER_GRAY) return {16, 1, 16, bits, true, false, false};
  if (bits == 8 && bmpIsGray(&source) == 1) {
    // The shortcut holds for a ramp of 256 levels, where an index is its level.
    bool levels = source.colors == kMaxPaletteEntries;
    return {24, 3, 8, GRAY8, false, false, levels};
  }
  switch (bits) {
    case 8: return {24, 3, 8, 8, false, true, false};
    case 16:
    case 32: return {32, 4, 8, bits, false, false, false};
    case 24: return {24, 3, 8, 24, false, false, false};
    case 48: return {48, 3, 16, 48, false, false, false};
    case 64: return {64, 4, 16, 64, false, false, false};
    default: return {24, 3, 8, bits, false, true, false};
  }
}

int32_t ResizeFrame::convertIn(void* row, int32_t width) const {
  if (format_.levels) return SUCCESS;
  return cvtRow(row, width, format_.conversion, format_.bits, source_->pixelOrder,
                format_.grayOrder ? ORDER_GRAY : ORDER_BGR, format_.grayOrder ? nullptr : palette_, nullptr,
                format_.grayOrder ? kGrayInFlags : 0, source_->grayLowBit, source_->grayHighBit);
}

void ResizeFrame::resampleRow(const void* source, void* working) const {
  const uint32_t count = static_cast<uint32_t>(targetWidth_);
  if (rows_ == RowMethod::Spline && columnsGrow_) {
    if (format_.sampleBits == 8)
      splineRow8(0, columnStep_, 0, columnRemainder_, 0, static_cast<const uint8_t*>(source), sourceWidth_,
                 targetWidth_, sourceWidth_, targetWidth_, 1, static_cast<uint8_t*>(working),
                 static_cast<float*>(splineScratch_[0]), static_cast<float*>(splineScratch_[1]), kernelChannels_);
    else
      splineRow16(0, columnStep_, 0, columnRemainder_, 0, static_cast<const uint16_t*>(source), sourceWidth_,
                  targetWidth_, sourceWidth_, targetWidth_, 1, static_cast<uint16_t*>(working),
                  static_cast<float*>(splineScratch_[0]), static_cast<float*>(splineScratch_[1]), kernelChannels_);
    return;
  }
  if (format_.sampleBits == 8)
    resampleRow8(0, columnStep_, 0, columnRemainder_, static_cast<const uint8_t*>(source),
                 static_cast<uint8_t*>(working), count, sourceWidth_, targetWidth_, columnsGrow_, kernelChannels_);
  else
    resampleRow16(0, columnStep_, 0, columnRemainder_, static_cast<const uint16_t*>(source),
                  static_cast<uint16_t*>(working), count, sourceWidth_, targetWidth_, columnsGrow_, kernelChannels_);
}

int32_t ResizeFrame::fetch(int32_t y, void* working) {
  // An unchanged width needs no horizontal pass: the row is converted where
  // it is to be used.
  const bool sameWidth = sourceWidth_ == targetWidth_;
  void* row = sameWidth ? working : sourceRow_;
  // Only the bytes of the pixels are read: the padding of a row is not
  // used, and a host's rows may be longer than any buffer sized from the
  // width. Working rows thus keep zeros beyond their pixels.
  int32_t r = bmpGetRow(source_, row, y, sourceBytes_);
  if (r < sourceBytes_) return r < 0 ? r : ERR_FILE_READ;
  r = convertIn(row, sourceWidth_);
  if (r != SUCCESS) return r;
  if (!sameWidth) resampleRow(row, working);
  return SUCCESS;
}

int32_t ResizeFrame::emit(const void* working) {
  int32_t r = SUCCESS;
  const int32_t bytes = target_->bytesPerLine;
  const void* row = rowsAsTheyAre_ ? working : outputRow_;
  if (format_.dither) {
    r = ditherRow(ditherDesc_, working, outputRow_);
  } else if (!rowsAsTheyAre_) {
    std::memcpy(outputRow_, working, workingBytes_);
    r = cvtRow(outputRow_, targetWidth_, format_.bits, format_.conversion, format_.grayOrder ? ORDER_GRAY : ORDER_BGR,
               target_->pixelOrder, nullptr, format_.grayOrder ? nullptr : palette_,
               format_.grayOrder ? kGrayOutFlags : 0, target_->grayLowBit, target_->grayHighBit);
    // What the conversion leaves beyond the last pixel is working data, not
    // padding: the row is written with zeros there.
    const uint64_t used = (static_cast<uint64_t>(targetWidth_) * static_cast<uint64_t>(target_->bitsPerPixel) + 7) / 8;
    if (used < static_cast<uint64_t>(bytes)) std::memset(outputRow_ + used, 0, static_cast<size_t>(bytes - used));
  }
  if (r != SUCCESS) return r;
  r = bmpPutRow(target_, row, emitted_, bytes);
  if (r < bytes) return r < 0 ? r : ERR_FILE_WRITE;
  ++emitted_;
  return progress_->rowDone();
}

namespace {

// Everything runResize obtains, released on every way out.
struct Resources {
  HeapBuffer targetDesc{sizeof(BitmapDesc), true};
  HeapBuffer ditherDesc{sizeof(BitmapDesc), true};
  HeapBuffer sourceRow, outputRow;
  std::array<HeapBuffer, 5> working;
  std::array<HeapBuffer, 3> words;
  std::array<HeapBuffer, 2> floats;
  std::array<HeapBuffer, 1> sums;
  std::array<HeapBuffer, 2> splineScratch;
  BitmapDesc* target = nullptr;  // holds storage once made
  bool ditherState = false;
  bool succeeded = false;

  ~Resources() {
    if (ditherState) ditherFree(ditherDesc.get<BitmapDesc>());
    // The target shares the bitmap's palette and display state, which stay
    // with the bitmap.
    if (target && !succeeded) bmpRelease(target, 0);
  }
};

}  // namespace

int32_t runResize(BitmapDesc* bitmap, int32_t width, int32_t height, const ResizeMethod& method) {
  if (!bitmap || !(bitmap->flags & BMP_ALLOCATED)) return ERR_INV_BITMAP;
  if (width < 1 || height < 1) return ERR_INV_PARAM;
  Resources res;
  if (!res.targetDesc || !res.ditherDesc) return ERR_NOMEM;
  BitmapDesc* target = res.targetDesc.get<BitmapDesc>();
  int32_t r = bmpCreateLike(target, bitmap, width, height, bitmap->bitsPerPixel, CREATE_ALLOC);
  if (r != SUCCESS) return r;
  res.target = target;

  ResizeFrame f;
  f.source_ = bitmap;
  f.target_ = target;
  f.rows_ = method.rows;
  f.format_ = workingFormatOf(*bitmap);
  f.sourceWidth_ = bitmap->width;
  f.targetWidth_ = width;
  f.sourceHeight_ = bitmap->height;
  f.targetHeight_ = height;
  f.kernelChannels_ = f.format_.levels ? 1 : f.format_.channels;
  // Working rows the conversion back would leave as they are are written
  // directly: the levels of a grey ramp, and colour of the working format
  // in its order.
  f.rowsAsTheyAre_ = f.format_.levels || (!f.format_.dither && !f.format_.grayOrder &&
                                          f.format_.conversion == f.format_.bits && target->pixelOrder == ORDER_BGR);
  f.sourceBytes_ = static_cast<int32_t>(
      std::min<int64_t>((int64_t{bitmap->width} * bitmap->bitsPerPixel + 7) / 8, bitmap->bytesPerLine));
  f.samples_ = static_cast<int32_t>(std::min<int64_t>(int64_t{width} * f.kernelChannels_, INT32_MAX));
  // Columns step by target pixels per source pixel when they grow or stay,
  // by source pixels per target pixel when they shrink.
  f.columnsGrow_ = width >= bitmap->width;
  f.columnStep_ = f.columnsGrow_ ? width / bitmap->width : bitmap->width / width;
  f.columnRemainder_ = f.columnsGrow_ ? width % bitmap->width : bitmap->width % width;

  // Row buffers, sized for the wider of the bitmap's and the working format.
  f.workingBytes_ = rowBytes(width, f.format_.bits);
  uint32_t sourceBytes = rowBytes(std::max(bitmap->width, width), std::max(bitmap->bitsPerPixel, f.format_.bits));
  uint32_t outputBytes = std::max(f.workingBytes_, static_cast<uint32_t>(target->bytesPerLine));
  if (!f.workingBytes_ || !sourceBytes) return ERR_NOMEM;
  res.sourceRow = HeapBuffer(sourceBytes);
  res.outputRow = HeapBuffer(outputBytes, true);
  if (!res.sourceRow || !res.outputRow) return ERR_NOMEM;
  f.sourceRow_ = res.sourceRow.get<uint8_t>();
  f.outputRow_ = res.outputRow.get<uint8_t>();

  // An unchanged width reads source rows straight into the working rows.
  const uint32_t workingRowBytes =
      width == bitmap->width ? std::max(f.workingBytes_, static_cast<uint32_t>(f.sourceBytes_)) : f.workingBytes_;
  const VerticalPlan plan = method.plan(f);
  if (!obtain(res.working, f.working_, plan.workingRows, 1, workingRowBytes, true) ||
      !obtain(res.words, f.words_, plan.wordArrays, f.samples_, 4, false) ||
      !obtain(res.floats, f.floats_, plan.floatArrays, f.samples_, 4, false) ||
      !obtain(res.sums, &f.sums_, plan.sumBytes ? 1 : 0, f.samples_, static_cast<uint32_t>(plan.sumBytes), false))
    return ERR_NOMEM;
  // The horizontal spline's solution, one float a source sample.
  const bool splineColumns = method.rows == RowMethod::Spline && f.columnsGrow_ && width != bitmap->width;
  const int64_t sourceSamples = int64_t{bitmap->width} * f.kernelChannels_;
  if (splineColumns && (sourceSamples > INT32_MAX ||
                        !obtain(res.splineScratch, f.splineScratch_, 2, static_cast<int32_t>(sourceSamples), 4, false)))
    return ERR_NOMEM;

  Palette palette = paletteOf(*bitmap);
  f.palette_ = palette.present ? palette.entries : nullptr;
  if (f.format_.dither) {
    BitmapDesc* d = res.ditherDesc.get<BitmapDesc>();
    r = bmpInit(d, width, height, 24);
    if (r != SUCCESS) return r;
    d->pixelOrder = ORDER_BGR;
    d->ditherMethod = DITHER_FLOYD;
    // A bitmap without a palette shows the default palette of its depth.
    const int32_t colors = palette.present ? palette.count : 1 << bitmap->bitsPerPixel;
    r = ditherCreate(d, f.palette_, colors, bitmap->bitsPerPixel, nullptr);
    if (r != SUCCESS) return r;
    res.ditherState = true;
    f.ditherDesc_ = d;
  }

  {
    LockGuard sourceLock(bitmap);
    LockGuard targetLock(target);
    Progress progress(height);
    f.progress_ = &progress;
    r = progress.start();
    if (r == SUCCESS) r = method.run(f);
  }
  if (r != SUCCESS) return r;

  res.succeeded = true;
  bmpRelease(bitmap, 0);
  bmpCopyDesc(bitmap, target);
  return SUCCESS;
}

}  // namespace pntg
