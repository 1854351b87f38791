// Palettes between the system's ColorEntry tables (blue, green, red,
// reserved) and OS palette objects (red, green, blue, flags). The reserved
// byte of an entry travels as the OS entry's flags, both ways, unchanged.
#include "pntg/palette.h"
#include "pntg/heap.h"
#include "pntg/os_palette.h"

namespace {

// An OS palette made here never holds more entries than an 8-bit pixel
// can index; conversions run in a fixed buffer of that size.
constexpr uint32_t kMaxPaletteEntries = 256;

OsPaletteEntry toOsEntry(const ColorEntry& e) { return {e.red, e.green, e.blue, e.reserved}; }
ColorEntry fromOsEntry(const OsPaletteEntry& e) { return {e.blue, e.green, e.red, e.flags}; }

}  // namespace

extern "C" OsHandle palCreate(const ColorEntry* entries, uint32_t count) {
  if (count > kMaxPaletteEntries || !entries) return 0;
  OsPaletteEntry converted[kMaxPaletteEntries];
  for (uint32_t i = 0; i < count; ++i) converted[i] = toOsEntry(entries[i]);
  return osCreatePalette(OS_PALETTE_VERSION, static_cast<uint16_t>(count), converted);
}

extern "C" uint16_t palColorCount(OsHandle palette) {
  if (!palette) return 0;
  uint16_t count = 0;
  osGetObject(palette, sizeof count, &count);
  return count;
}

extern "C" int32_t palGetEntries(OsHandle palette, uint32_t first, uint32_t count, ColorEntry* destination) {
  // A request for more entries than a palette made here can hold reads nothing.
  if (count > kMaxPaletteEntries || !destination) return 0;
  OsPaletteEntry read[kMaxPaletteEntries];
  uint32_t got = osGetPaletteEntries(palette, first, count, read);
  for (uint32_t i = 0; i < got; ++i) destination[i] = fromOsEntry(read[i]);
  return static_cast<int32_t>(got);
}

extern "C" OsHandle palDuplicate(OsHandle palette) {
  uint32_t count = palColorCount(palette);
  if (count == 0) return 0;
  pntg::HeapBuffer entries(count * sizeof(ColorEntry));
  if (!entries) return 0;
  int32_t got = palGetEntries(palette, 0, count, entries.get<ColorEntry>());
  return palCreate(entries.get<ColorEntry>(), static_cast<uint32_t>(got));
}

extern "C" int32_t bmpGetPalette(const BitmapDesc* bitmap, uint32_t first, uint32_t count, ColorEntry* destination) {
  if (!bitmap) return ERR_INV_BITMAP;
  if (count == 0 || bitmap->bitsPerPixel > 8) return ERR_INV_PARAM;
  int32_t got = palGetEntries(bitmap->hPalette, first, count, destination);
  return got == static_cast<int32_t>(count) ? SUCCESS : ERR_INV_PARAM;
}
