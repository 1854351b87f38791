// fltSave: writes a host bitmap as a MacPaint file.
//
// The module works on its own record of the host's bitmap: a plain copy of
// the descriptor when the host asks for the bitmap as it is (it must then be
// 576 x 720), otherwise an independent copy brought to 576 x 720 by
// nearest-neighbour scaling. The host converts each row to 1 bit per pixel
// through its save callbacks; the module packs the rows behind a 640-byte
// header (MacBinary, then an empty MacPaint header) and writes the file with
// one write. The output buffer holds the worst case, so nothing is ever
// written past it, and a failure after the file is created leaves it empty.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "filter/entry_frame.h"
#include "filter/macpaint_format.h"
#include "filter/packbits_encode.h"
#include "pntg/context.h"
#include "pntg/copy.h"
#include "pntg/filter_api.h"
#include "pntg/heap.h"
#include "pntg/resize.h"
#include "pntg/storage.h"

namespace {

constexpr uint32_t kSaveOpenFlags = IO_RDWR | IO_CREAT | IO_TRUNC | IO_BINARY;  // 0x8302
constexpr uint32_t kSaveOpenMode = IO_MODE_WRITE;                               // no sharing
constexpr int32_t kHeaderBytes = pntg::macpaint::kMacBinaryDataOffset;          // 640
// The largest file, 69760 bytes, and room for the last row's packing to
// write past its end.
constexpr uint32_t kOutputBytes =
    kHeaderBytes + (pntg::macpaint::kHeight - 1) * pntg::kPackedRowMaxBytes + pntg::kPackedRowRoom;

// Everything the prepare callback hands back, and the finish callback that
// must see it exactly once.
struct SaveSession {
  SaveParams* params;
  BitmapDesc* record;
  void* state = nullptr;
  uint8_t* rowBuffer = nullptr;
  void* conversion = nullptr;

  // The host receives the address of its saveSlot field (offset 16 of its
  // block), which is as aligned as the block itself.
  void** saveSlot() {
    return reinterpret_cast<void**>(reinterpret_cast<char*>(params) + offsetof(SaveParams, saveSlot));
  }

  int32_t prepare() {
    return params->prepareCallback(record, &state, params->saveBitsPerPixel, saveSlot(), &rowBuffer, 1, params->asIs,
                                   params->saveOption, &conversion);
  }
  int32_t fetch(int32_t row) {
    return params->fetchCallback(record, state, rowBuffer, row, 1, params->saveSlot, params->asIs, params->saveOption,
                                 conversion);
  }
  void finish() { params->finishCallback(record, &state, saveSlot(), &rowBuffer, &conversion); }
};

// The file's base name: what follows the last folder separator (':' of the
// classic Mac, '\' of DOS and Windows, '/' here), at most 63 characters.
void writeHeader(uint8_t* out, const char* fileName) {
  const char* base = fileName;
  for (const char* p = fileName; *p; ++p)
    if (*p == ':' || *p == '\\' || *p == '/') base = p + 1;
  MacBinaryHeader fields{};
  fields.nameLength = static_cast<uint8_t>(std::min<size_t>(std::strlen(base), MACBINARY_NAME_MAX));
  std::memcpy(fields.name, base, fields.nameLength);
  std::memcpy(fields.type, MACPAINT_FILE_TYPE, sizeof fields.type);
  std::memcpy(fields.creator, MACPAINT_CREATOR, sizeof fields.creator);
  fields.version = 1;
  macbinaryWrite(&fields, out);
  // The rest of the MacBinary header and the whole MacPaint header (version
  // 0, no patterns) stay zero.
  std::memset(out + MACBINARY_HEADER_BYTES, 0, kHeaderBytes - MACBINARY_HEADER_BYTES);
}

// Fetches, packs and writes every row. The file always starts with the top
// row of the image, so a bottom-first record is fetched from its last row.
int32_t writeFile(SaveSession& session, int32_t file, bool invert) {
  pntg::HeapBuffer output(kOutputBytes);
  if (!output) return ERR_NOMEM;
  uint8_t* out = output.get<uint8_t>();
  writeHeader(out, session.params->fileName);
  uint32_t length = kHeaderBytes;

  const BitmapDesc* record = session.record;
  bool bottomFirst = record->orientation == ORIENTATION_BOTTOM_FIRST;
  for (int32_t i = 0; i < record->height; ++i) {
    int32_t r = session.fetch(bottomFirst ? record->height - 1 - i : i);
    if (r != SUCCESS) return r;
    length += static_cast<uint32_t>(pntg::packRow(session.rowBuffer, invert, out + length));
  }
  return ioWrite(file, out, length) == static_cast<int32_t>(length) ? SUCCESS : ERR_FILE_WRITE;
}

// The save once the record is ready: prepare, bring to size, create the
// file and write it. The finish callback runs on every way out once prepare
// has been called.
int32_t saveRecord(SaveSession& session, bool copyMade) {
  int32_t r = session.prepare();
  if (r >= 1 && (!session.rowBuffer || !session.conversion)) r = ERR_INV_PARAM;
  if (r >= 1 && !session.params->asIs)
    r = bmpResize(session.record, pntg::macpaint::kWidth, pntg::macpaint::kHeight, 0);
  if (r < 1) {
    session.finish();
    return r;
  }
  bool invert = static_cast<const uint8_t*>(session.conversion)[SAVE_CONVERSION_POLARITY] == 0;

  int32_t file = ioOpen(session.params->fileName, kSaveOpenFlags, kSaveOpenMode);
  if (file < 0) {
    session.finish();
    return ERR_FILE_CREATE;
  }
  if (copyMade) bmpLock(session.record);
  r = writeFile(session, file, invert);
  ioClose(file);
  session.finish();
  if (copyMade) bmpUnlock(session.record, 0);
  return r;
}

}  // namespace

extern "C" int32_t PNTG_STDCALL fltSave(SaveParams* params) {
  if (!params) return ERR_INV_PARAM;
  int32_t r = pntg::enterFilter(params->settings);
  if (r != SUCCESS) return r;
  if (params->saveBitsPerPixel != pntg::macpaint::kBitsPerPixel) return ERR_BAD_BPP;
  if (!params->fileName || !params->bitmap || !params->prepareCallback || !params->fetchCallback ||
      !params->finishCallback)
    return ERR_INV_PARAM;

  pntg::HeapBuffer recordBlock(sizeof(BitmapDesc), true);
  if (!recordBlock) return ERR_NOMEM;
  BitmapDesc* record = recordBlock.get<BitmapDesc>();
  bool copyMade = false;
  if (params->asIs) {
    bmpCopyDesc(record, params->bitmap);
    if (record->width != pntg::macpaint::kWidth || record->height != pntg::macpaint::kHeight) return ERR_BAD_SIZE;
  } else {
    r = bmpCopy(record, params->bitmap);
    if (r != SUCCESS) return r;
    copyMade = true;
  }

  SaveSession session{params, record};
  r = saveRecord(session, copyMade);
  if (copyMade) bmpFree(record);
  return r;
}
