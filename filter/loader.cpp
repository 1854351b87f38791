// fltLoad: reads a MacPaint file, unpacks its 720 rows and hands each one to
// the host's row callback. The module stores no pixels itself: it prepares
// the host's descriptor (size, row order, colour order, a black-and-white
// palette) and leaves storing the rows to the callback.
#include <cstring>

#include "filter/entry_frame.h"
#include "filter/macpaint_format.h"
#include "pntg/context.h"
#include "pntg/filter_api.h"
#include "pntg/heap.h"
#include "pntg/macpaint.h"
#include "pntg/packbits.h"
#include "pntg/packbits_fast.h"
#include "pntg/palette.h"

namespace {

namespace mp = pntg::macpaint;
using pntg::HeapBuffer;

// The whole of any well-formed file fits: its rows may be packed in any
// way that adds up to 72 bytes a row. Longer files are read this far.
constexpr uint32_t kFileBufferBytes = mp::kMaxFileBytes;
// Zeroed bytes behind the data, for the bounds-free row decoder to read.
constexpr uint32_t kFileSlackBytes = pntg::packbits::fastInputBytes(mp::kRowBytes);
constexpr uint32_t kRowBufferBytes = mp::kRowBytes + PACKBITS_OUTPUT_SLACK;

// Read-only, binary; others may read the file meanwhile.
constexpr uint32_t kOpenFlags = IO_BINARY | IO_RDONLY;
constexpr uint32_t kOpenMode = IO_MODE_READ;

// Index 0 white, index 1 black, as the file's bit values.
constexpr ColorEntry kWhiteBlackPalette[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};

bool isAcceptedDepth(int32_t bitsPerPixel) {
  for (int32_t depth : {1, 4, 8, 16, 24, 32}) {
    if (bitsPerPixel == depth) return true;
  }
  return false;
}

// Rows arrive at 1 bit a pixel whatever the bitmap's depth; converting them
// is the callback's business.
void prepareBitmap(BitmapDesc* bitmap, int32_t pixelOrderOnEntry) {
  if (!(bitmap->flags & BMP_ALLOCATED)) bmpInit(bitmap, mp::kWidth, mp::kHeight, 1);
  bitmap->orientation = ORIENTATION_TOP_FIRST;
  bitmap->pixelOrder = pixelOrderOnEntry == ORDER_RGB || pixelOrderOnEntry == ORDER_BGR ? pixelOrderOnEntry : ORDER_BGR;
  bitmap->colors = 2;
  // A palette the bitmap held is the host's: it is replaced, not deleted.
  bitmap->hPalette = palCreate(kWhiteBlackPalette, 2);
}

// Reads until the buffer is full or the file ends: a redirected read may
// return fewer bytes than are left. The bytes read, or -1.
int32_t readWhole(int32_t file, uint8_t* buffer, uint32_t capacity) {
  uint32_t total = 0;
  while (total < capacity) {
    int32_t got = ioRead(file, buffer + total, capacity - total);
    if (got < 0 || static_cast<uint32_t>(got) > capacity - total) return -1;
    if (got == 0) break;
    total += static_cast<uint32_t>(got);
  }
  return static_cast<int32_t>(total);
}

uint32_t rowFlags(int32_t row) {
  uint32_t flags = ROW_FLAG_1 | ROW_FLAG_2;
  if (row == 0) flags |= ROW_FLAG_FIRST;
  if (row == mp::kHeight - 1) flags |= ROW_FLAG_LAST;
  return flags;
}

// Unpacks the rows and delivers them. A row that packs to more than 72
// bytes ends the load with 0; data that ends before the last row (a
// truncated file, or rows packed past the end of the buffer) with
// ERR_FILE_READ. Either way the rows before were delivered.
//
// Every row is first unpacked by the bounds-free decoder, which the file
// buffer's zeroed slack keeps inside the buffer; a row it cannot finish
// within the data is unpacked again by the checked decoder, whose answer
// counts.
int32_t deliverRows(const LoadParams& params, const uint8_t* data, uint32_t available, uint8_t* row) {
  for (int32_t index = 0; index < mp::kHeight; ++index) {
    PackBitsResult decoded = pntg::packbits::decodeRowFast(data, row, mp::kRowBytes);
    if (decoded.status != PACKBITS_COMPLETE || decoded.consumed > available) {
      decoded = pntg::packbits::decodeRowChecked(data, available, row, mp::kRowBytes);
    }
    if (decoded.status == PACKBITS_OVERSHOOT) return 0;
    if (decoded.status == PACKBITS_TRUNCATED) return ERR_FILE_READ;
    data += decoded.consumed;
    available -= decoded.consumed;
    int32_t result =
        params.rowCallback(params.userData, params.bitmap, row, rowFlags(index), index, 1, params.rowCallbackArg);
    if (result != SUCCESS) return result;
  }
  return SUCCESS;
}

int32_t load(const LoadParams& params) {
  BitmapDesc* bitmap = params.bitmap;
  int32_t bitsPerPixel = bitmap->bitsPerPixel;
  int32_t pixelOrder = bitmap->pixelOrder;
  if (!isAcceptedDepth(bitsPerPixel)) return ERR_BAD_BPP;

  pntg::FileGuard file(ioOpen(params.fileName, kOpenFlags, kOpenMode));
  if (file.handle() < 0) return ERR_FILE_OPEN;
  prepareBitmap(bitmap, pixelOrder);

  HeapBuffer fileBuffer(kFileBufferBytes + kFileSlackBytes);
  if (!fileBuffer) return ERR_NOMEM;
  HeapBuffer rowBuffer(kRowBufferBytes);
  if (!rowBuffer) return ERR_NOMEM;
  const auto* data = fileBuffer.get<uint8_t>();
  int32_t fileBytes = readWhole(file.handle(), fileBuffer.get<uint8_t>(), kFileBufferBytes);
  file.close();  // the file is closed before decoding starts
  if (fileBytes < mp::kMacBinaryDataOffset) return ERR_FILE_READ;
  std::memset(fileBuffer.get<uint8_t>() + fileBytes, 0, kFileSlackBytes);

  // Behind a MacBinary header of MacPaint's file type, else behind a bare header of
  // version 2 or 0; pattern bytes are not looked at.
  int32_t offset = macpaintImageOffset(data, static_cast<uint32_t>(fileBytes));
  if (offset == 0) return ERR_FILE_FORMAT;
  return deliverRows(params, data + offset, static_cast<uint32_t>(fileBytes - offset), rowBuffer.get<uint8_t>());
}

}  // namespace

extern "C" int32_t PNTG_STDCALL fltLoad(LoadParams* params) {
  if (!params) return ERR_INV_PARAM;
  int32_t status = pntg::enterFilter(params->settings);
  if (status != SUCCESS) return status;
  if (!params->bitmap || !params->fileName || !params->rowCallback) return ERR_INV_PARAM;
  return load(*params);
}
