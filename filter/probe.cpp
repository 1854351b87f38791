// fltInfo: decides whether an open file is a MacPaint image.
//
// Accepted forms: a MacBinary file of MacPaint's file type; a bare file
// of version 2 (00 00 00 02); or a bare file taken as version 0 with an empty
// header: its first 500 bytes zero and image data at 512 whose first four
// bytes are not all zero. The probe reads in 100-byte steps through the
// host's functions and never outside its buffer.
#include <cstring>

#include "filter/entry_frame.h"
#include "filter/macpaint_format.h"
#include "pntg/filter_api.h"

namespace {

constexpr uint32_t kProbeStep = 100;
constexpr int kZeroPasses = 5;       // file bytes 0..499 must be zero
constexpr uint32_t kTailBytes = 16;  // file bytes 500..515
constexpr uint32_t kImageStartInTail = 12;

bool readFull(int32_t file, uint8_t* buffer, uint32_t bytes) {
  return ioRead(file, buffer, bytes) == static_cast<int32_t>(bytes);
}

// Every byte is looked at, without stopping at the first non-zero one: the
// loop then compiles to 16-byte steps (the zero test of a bare version-0
// header went byte by byte and took a third of a probe's time).
bool allZero(const uint8_t* p, uint32_t n) {
  uint8_t any = 0;
  for (uint32_t i = 0; i < n; ++i) any |= p[i];
  return any == 0;
}

// The version-0 test: SUCCESS, ERR_FILE_FORMAT or ERR_FILE_READ.
int32_t probeEmptyHeader(int32_t file, uint8_t* buffer) {
  for (int pass = 0; pass < kZeroPasses; ++pass) {
    if (!allZero(buffer, kProbeStep)) return ERR_FILE_FORMAT;
    if (pass < kZeroPasses - 1 && !readFull(file, buffer, kProbeStep)) return ERR_FILE_READ;
  }
  if (!readFull(file, buffer, kTailBytes)) return ERR_FILE_READ;
  // No image data where it must begin: reported as a read failure.
  if (allZero(buffer + kImageStartInTail, 4)) return ERR_FILE_READ;
  return SUCCESS;
}

void fillFileInfo(FileInfo* info) {
  info->format = pntg::macpaint::kFormatNumber;
  info->bitsPerPixel = pntg::macpaint::kBitsPerPixel;
  info->width = pntg::macpaint::kWidth;
  info->height = pntg::macpaint::kHeight;
  info->imageSize = ((info->bitsPerPixel * info->width + 31) / 8 & ~3) * info->height;
  std::strcpy(info->compression, pntg::macpaint::kCompressionName);
}

}  // namespace

extern "C" int32_t PNTG_STDCALL fltInfo(InfoParams* params) {
  if (!params) return ERR_INV_PARAM;
  int32_t status = pntg::enterFilter(params->settings);
  if (status != SUCCESS) return status;
  FileInfo* info = params->fileInfo;
  if (!info) return ERR_INV_PARAM;

  int32_t file = params->hFile;
  ioSeek(file, 0, 0);  // its result is not checked
  uint8_t buffer[kProbeStep];
  if (!readFull(file, buffer, kProbeStep)) return ERR_FILE_READ;

  bool macBinary = macbinaryHasType(buffer, kProbeStep, MACPAINT_FILE_TYPE) != 0;
  bool version2 = std::memcmp(buffer, pntg::macpaint::kVersion2, 4) == 0;
  if (!macBinary && !version2) {
    status = probeEmptyHeader(file, buffer);
    if (status != SUCCESS) return status;
  }
  fillFileInfo(info);
  return SUCCESS;
}
