// The one table of status codes and their names.
#include "pntg/status.h"

namespace {

// Turns a status code into its symbolic name or a readable text, both taken from one constant
// table searched front to back. The two lookups share findStatus, whose null result for an
// unlisted code becomes null in statusName but a fallback text in statusText. The strings are
// literals, so callers must not free them.
struct StatusEntry {
  int32_t code;
  const char* name;
  const char* text;
};

constexpr StatusEntry kStatusTable[] = {
    {SUCCESS, "SUCCESS", "success"},
    {ERR_NOMEM, "ERR_NOMEM", "out of memory"},
    {ERR_INV_BITMAP, "ERR_INV_BITMAP", "bitmap missing or not allocated"},
    {ERR_FILE_SEEK, "ERR_FILE_SEEK", "seek failed"},
    {ERR_FILE_WRITE, "ERR_FILE_WRITE", "write failed"},
    {ERR_FILE_READ, "ERR_FILE_READ", "read failed or file truncated"},
    {ERR_FILE_FORMAT, "ERR_FILE_FORMAT", "not a MacPaint file"},
    {ERR_FILE_OPEN, "ERR_FILE_OPEN", "cannot open file"},
    {ERR_BAD_SIZE, "ERR_BAD_SIZE", "bitmap has no size or not the size required"},
    {ERR_INV_PARAM, "ERR_INV_PARAM", "invalid parameter"},
    {ERR_FILE_CREATE, "ERR_FILE_CREATE", "cannot create file"},
    {ERR_BAD_BPP, "ERR_BAD_BPP", "unsupported bits per pixel"},
    {ERR_HOTKEY_REMOVE, "ERR_HOTKEY_REMOVE", "no hot-key window to remove"},
    {ERR_HOTKEY_WINDOW, "ERR_HOTKEY_WINDOW", "hot-key window could not be created"},
};

const StatusEntry* findStatus(int32_t status) {
  for (const StatusEntry& e : kStatusTable) {
    if (e.code == status) return &e;
  }
  return nullptr;
}

}  // namespace

extern "C" const char* statusName(int32_t status) {
  const StatusEntry* e = findStatus(status);
  return e ? e->name : nullptr;
}

extern "C" const char* statusText(int32_t status) {
  // Zero is answered before the search, so this text wins whatever the table holds for that code.
  if (status == 0) return "corrupt image data (a row runs past 72 bytes)";
  const StatusEntry* e = findStatus(status);
  return e ? e->text : "stopped by the host";
}
