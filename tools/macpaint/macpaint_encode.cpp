// The host side of fltSave, shared by the tool and the page: the save
// callbacks, which turn each row the module asks for into black and white,
// and the module's file, taken in memory and put in its container.
#include "macpaint/macpaint_encode.h"

#include <cstring>
#include <new>
#include <vector>

#include "macpaint/mono_row.h"
#include "pntg/filter_api.h"
#include "pntg/macpaint.h"
#include "pntg/row_access.h"
#include "pntg/status.h"

namespace pntg::tool {
namespace {

constexpr int32_t kMonoRowBytes = MACPAINT_ROW_BYTES;

// What the prepare callback sets up for one save.
struct SaveState {
  explicit SaveState(const MonoStyle& style) : converter(style) {}
  MonoRowConverter converter;
  std::vector<uint8_t> sourceRow;  // one row of the module's bitmap
  uint8_t monoRow[kMonoRowBytes] = {};
  uint8_t conversion[16] = {};
};

// The save slot carries the host's MonoStyle (a pointer to it).
int32_t PNTG_CDECL prepareSave(BitmapDesc* bitmap, void** state, int32_t bitsPerPixel, void** saveSlot,
                               uint8_t** rowBuffer, int32_t, int32_t, int32_t, void** conversion) {
  if (bitsPerPixel != 1) return ERR_BAD_BPP;
  auto* s = new (std::nothrow) SaveState(*static_cast<const MonoStyle*>(*saveSlot));
  if (!s) return ERR_NOMEM;
  if (!s->converter.prepare(bitmap)) {
    delete s;
    return ERR_BAD_BPP;
  }
  s->conversion[SAVE_CONVERSION_POLARITY] = 1;  // rows are made with 1 = black
  *state = s;
  *rowBuffer = s->monoRow;
  *conversion = s->conversion;
  return SUCCESS;
}

// The pixels of a bitmap held in one block of memory, where row r starts at
// byte r * bytesPerLine; null for storage reached only through the row
// functions (run-length rows, tiles, a temporary file, global memory that is
// not locked).
const uint8_t* linearPixels(const BitmapDesc* bitmap) {
  constexpr uint32_t kKind = BMP_ALLOCATED | BMP_MEMORY | BMP_COMPRESSED | BMP_TILED | BMP_NO_STORAGE;
  if ((bitmap->flags & kKind) != (BMP_ALLOCATED | BMP_MEMORY)) return nullptr;
  return static_cast<const uint8_t*>(bitmap->pStorage);
}

// The module may have resized its bitmap since prepare: rows are read at
// the width it has now. Rows in one block of memory are copied from where
// they are: reaching each through the row functions took two thirds as many
// instructions as the module's packing of it.
int32_t PNTG_CDECL fetchRow(BitmapDesc* bitmap, void* state, uint8_t* rowBuffer, int32_t row, int32_t, void*, int32_t,
                            int32_t, void*) {
  auto* s = static_cast<SaveState*>(state);
  // A 576-pixel row of the file's form is the row the module packs.
  const bool asItIs = s->converter.isCopy() && bitmap->bytesPerLine == kMonoRowBytes;
  if (const uint8_t* pixels = linearPixels(bitmap)) {
    const uint8_t* source = pixels + size_t(row) * size_t(bitmap->bytesPerLine);
    if (!asItIs) return s->converter.convert(bitmap, source, rowBuffer);
    std::memcpy(rowBuffer, source, kMonoRowBytes);
    return SUCCESS;
  }
  if (asItIs) {
    int32_t r = bmpGetRow(bitmap, rowBuffer, row, kMonoRowBytes);
    return r == kMonoRowBytes ? SUCCESS : r <= 0 ? r : ERR_FILE_READ;
  }
  try {
    s->sourceRow.resize(static_cast<size_t>(bitmap->bytesPerLine));
  } catch (const std::bad_alloc&) {
    return ERR_NOMEM;
  }
  int32_t r = bmpGetRow(bitmap, s->sourceRow.data(), row, bitmap->bytesPerLine);
  if (r < bitmap->bytesPerLine) return r <= 0 ? r : ERR_FILE_READ;
  return s->converter.convert(bitmap, s->sourceRow.data(), rowBuffer);
}

int32_t PNTG_CDECL finishSave(BitmapDesc*, void** state, void**, uint8_t** rowBuffer, void** conversion) {
  delete static_cast<SaveState*>(*state);
  *state = nullptr;
  *rowBuffer = nullptr;
  *conversion = nullptr;
  return SUCCESS;
}

// The tool's I/O functions for one save: opening the target's name gives the
// temporary output file, which the tool commits after the module is done.
// The module's bytes are kept until it is done, then written in the
// container asked for.
struct SaveTarget {
  explicit SaveTarget(const std::string& target) : name(target) { bytes.reserve(kLargestFile); }
  // The largest MacPaint file and the MacBinary padding, so that the bytes
  // never move once they are in.
  static constexpr size_t kLargestFile = size_t{MACPAINT_MAX_FILE_BYTES} + MACBINARY_HEADER_BYTES;
  std::string name;
  std::vector<uint8_t> bytes;
  bool open = false;
};

int32_t PNTG_CDECL openTarget(const char* name, uint32_t, uint32_t, void* userData) {
  auto* t = static_cast<SaveTarget*>(userData);
  if (!name || t->name != name || t->open) return -1;
  t->open = true;
  return 1;
}
int32_t PNTG_CDECL readTarget(int32_t, void*, uint32_t, void*) { return -1; }
int32_t PNTG_CDECL writeTarget(int32_t handle, const void* buffer, uint32_t count, void* userData) {
  auto* t = static_cast<SaveTarget*>(userData);
  if (handle != 1 || !t->open) return -1;
  if (count == 0) return 0;  // the file is written once and never shortened
  try {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    t->bytes.insert(t->bytes.end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return static_cast<int32_t>(count);
}
int32_t PNTG_CDECL seekTarget(int32_t, int32_t, int32_t, void*) { return -1; }
int32_t PNTG_CDECL closeTarget(int32_t handle, void* userData) {
  auto* t = static_cast<SaveTarget*>(userData);
  if (handle != 1 || !t->open) return -1;
  t->open = false;
  return 0;
}

}  // namespace

const char* saveFailure(int32_t status) {
  switch (status) {
    case ERR_NOMEM: return "out of memory";
    case ERR_BAD_BPP: return "this kind of image cannot be converted to black and white";
    case ERR_BAD_SIZE: return "the image is not 576 x 720";
    case ERR_FILE_CREATE: return "cannot create the output file";
    case ERR_FILE_WRITE: return "cannot write the output file";
    case ERR_FILE_READ: return "cannot read the image's rows";
    default: return "the MacPaint file could not be written";
  }
}

int32_t encodeMacPaint(const Module& module, BitmapDesc* bitmap, bool asIs, const MonoStyle& style,
                       const std::string& fileName, Container container, const std::string& macName, uint32_t macTime,
                       std::vector<uint8_t>* file, std::string* error) {
  SaveTarget target(fileName);
  HostSettings settings = hostSettingsWithIo(openTarget, readTarget, writeTarget, seekTarget, closeTarget, &target);
  MonoStyle slotStyle = style;  // the slot is a mutable pointer
  SaveParams params = saveParamsFor(target.name.c_str(), bitmap, asIs ? 1 : 0, &slotStyle, prepareSave, fetchRow,
                                    finishSave, &settings);
  int32_t r = module.save(&params);
  if (r != SUCCESS) {
    *error = saveFailure(r);
    return r;
  }
  const std::span<const uint8_t> bytes = toContainer(container, &target.bytes, macName, macTime);
  file->assign(bytes.begin(), bytes.end());
  return SUCCESS;
}

}  // namespace pntg::tool
