// Colour values re-expressed for another bitmap, and the colour settings
// that travel with a bitmap.
//
// A colour value is one of:
//   RGB          top byte 0; red bits 0-7, green 8-15, blue 16-23
//   COLOR_INDEX  top byte 1; a palette index in bits 0-7 (16 bits when made here)
//   COLOR_GRAY   bit 0x04000000; the grey level in bits 8-15, or, for a grey
//                bitmap with a lookup table in force, red, green and blue in
//                bits 0-7, 8-15 and 16-23
#include <algorithm>

#include "pntg/os_palette.h"
#include "pntg/palette.h"

namespace {

constexpr uint32_t kTopByte = 0xFF000000u;
// A nearest search over a grey lookup table covers at most this many entries.
constexpr int32_t kMaxLutSearch = 65535;

uint32_t rgbOf(const ColorEntry& e) { return uint32_t{e.red} | uint32_t{e.green} << 8 | uint32_t{e.blue} << 16; }

uint32_t channel(uint32_t color, int shift) { return (color >> shift) & 0xFF; }

uint32_t indexValue(uint32_t index) { return COLOR_INDEX + (index & 0xFFFF); }

// The target palette's nearest entry to an RGB value, as an index value.
uint32_t nearestIndexValue(const BitmapDesc* target, uint32_t rgb) {
  return indexValue(osGetNearestPaletteIndex(target->hPalette, rgb));
}

}  // namespace

extern "C" uint32_t bmpMapColor(const BitmapDesc* target, const BitmapDesc* source, uint32_t color) {
  if (!target) return color;
  bool deep = target->bitsPerPixel > 8;

  if (color & COLOR_GRAY) {
    if (target->pixelOrder == ORDER_GRAY) {
      if (!bmpHasGrayLut(target)) return color;
      auto count = static_cast<uint32_t>(std::clamp(target->grayLutCount, 0, kMaxLutSearch));
      int32_t nearest = palNearest(static_cast<const ColorEntry*>(target->grayLut), count, channel(color, 0),
                                   channel(color, 8), channel(color, 16));
      return indexValue(static_cast<uint32_t>(nearest));
    }
    uint32_t level = channel(color, 8);
    color = level | level << 8 | level << 16;  // an RGB grey, mapped below
  }

  if ((color & kTopByte) == COLOR_INDEX) {
    uint32_t index = channel(color, 0);
    ColorEntry wanted{};
    if (!source || source->bitsPerPixel > 8 || bmpGetPalette(source, index, 1, &wanted) != SUCCESS) {
      return deep ? 0 : nearestIndexValue(target, 0);  // a missing entry maps to black
    }
    if (deep) return rgbOf(wanted);
    ColorEntry present{};
    if (bmpGetPalette(target, index, 1, &present) == SUCCESS && rgbOf(present) == rgbOf(wanted)) {
      return color;
    }
    return nearestIndexValue(target, rgbOf(wanted));
  }

  return deep ? color : nearestIndexValue(target, color);
}

extern "C" int32_t bmpCopyColorSettings(BitmapDesc* target, const BitmapDesc* source) {
  if (!target || !source) return ERR_INV_PARAM;
  constexpr uint32_t kCopiedFlags = BMP_HOST_40 | BMP_HOST_80;
  target->flags = (target->flags & ~kCopiedFlags) | (source->flags & kCopiedFlags);
  target->colorOption1 = source->colorOption1;
  target->colorOption2 = source->colorOption2;
  target->colorOption3 = source->colorOption3;
  target->colorValue1 = bmpMapColor(target, source, source->colorValue1);
  target->colorValue2 = bmpMapColor(target, source, source->colorValue2);
  target->colorOption4 = source->colorOption4;
  return SUCCESS;
}
