// Palette objects: made from entries with a version and flags, read back,
// searched for the nearest colour, deleted through osDeleteObject. A bad
// handle (deleted, unknown or of another kind) gives no entries and failure
// results, never a crash.
#include <algorithm>
#include <vector>

#include "gdi_objects.h"
#include "pntg/os_hooks.h"
#include "pntg/os_palette.h"

namespace {

constexpr uint32_t kMaxEntries = 256;

struct Palette : pntg::sys::GdiObject {
  std::vector<OsPaletteEntry> entries;
};

std::shared_ptr<Palette> paletteOf(uint32_t handle) { return pntg::sys::gdiObjectAs<Palette>(handle); }

}  // namespace

extern "C" uint32_t osCreatePalette(uint16_t version, uint16_t count, const OsPaletteEntry* entries) {
  if (version != OS_PALETTE_VERSION || count == 0 || count > kMaxEntries || !entries) return 0;
  if (osShouldFail(OS_FAIL_PALETTE)) return 0;
  auto palette = std::make_shared<Palette>();
  palette->entries.assign(entries, entries + count);
  return pntg::sys::gdiObjects().add(std::move(palette));
}

extern "C" int32_t osGetObject(uint32_t object, int32_t bytes, void* buffer) {
  std::shared_ptr<Palette> palette = paletteOf(object);
  if (!palette || !buffer || bytes < 2) return 0;
  // A palette's object data is its entry count, one 16-bit word.
  auto count = static_cast<uint16_t>(palette->entries.size());
  std::copy_n(reinterpret_cast<const uint8_t*>(&count), sizeof count, static_cast<uint8_t*>(buffer));
  return sizeof count;
}

extern "C" uint32_t osGetPaletteEntries(uint32_t handle, uint32_t first, uint32_t count, OsPaletteEntry* out) {
  std::shared_ptr<Palette> palette = paletteOf(handle);
  if (!palette || !out || first >= palette->entries.size()) return 0;
  uint32_t copied = std::min<uint32_t>(count, static_cast<uint32_t>(palette->entries.size()) - first);
  std::copy_n(palette->entries.begin() + first, copied, out);
  return copied;
}

extern "C" uint32_t osGetNearestPaletteIndex(uint32_t handle, uint32_t colorRef) {
  std::shared_ptr<Palette> palette = paletteOf(handle);
  if (!palette) return OS_CLR_INVALID;
  int32_t red = colorRef & 0xFF;
  int32_t green = (colorRef >> 8) & 0xFF;
  int32_t blue = (colorRef >> 16) & 0xFF;
  uint32_t best = 0;
  uint32_t bestDistance = UINT32_MAX;
  for (uint32_t i = 0; i < palette->entries.size(); ++i) {
    const OsPaletteEntry& e = palette->entries[i];
    int32_t dr = e.red - red, dg = e.green - green, db = e.blue - blue;
    auto distance = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
    if (distance < bestDistance) {  // strictly smaller: the first best is kept
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}
