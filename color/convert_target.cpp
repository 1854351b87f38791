/*
 * Turns a call's destination depth, order and flags into one Target, so that the choice of format
 * is made once, before withTarget picks a loop from it.
 */
#include "color/convert_target.h"

namespace pntg::color {

int32_t resolveTarget(const CvtArgs& a, Target& t) {
  // Fields the chosen format does not use stay zero; after an error the target may be partly
  // filled.
  t = Target{};
  t.bits = a.dstBits;
  t.bgr = a.dstOrder == ORDER_BGR;
  const bool gray = (a.flags & CVT_DST_GRAY) != 0;
  switch (a.dstBits) {
    case GRAY8: t.kind = Dst::Gray8; break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      t.kind = Dst::Index;
      t.paletteSize = uint32_t(1) << a.dstBits;
      t.palette = a.dstColors ? a.dstColors : defaultPalette(a.dstBits);
      // Returns early because indexes have neither a channel order nor a grey window to check.
      return SUCCESS;
    case 12: t.kind = Dst::Gray12; break;
    case 16:
      if (gray) {
        t.kind = Dst::Gray16;
      } else if (isColorOrder(a.dstOrder)) {
        t.kind = Dst::Rgb555;
      } else {
        return ERR_INV_PARAM;
      }
      break;
    case 24: t.kind = Dst::Rgb24; break;
    case 32: t.kind = Dst::Rgb32; break;
    case 48: t.kind = Dst::Rgb48; break;
    case 64: t.kind = Dst::Rgb64; break;
    default: return ERR_INV_PARAM;
  }
  if (a.dstBits >= 24 && !isColorOrder(a.dstOrder)) return ERR_INV_PARAM;
  if (t.kind == Dst::Gray12 || t.kind == Dst::Gray16) {
    t.window = (a.flags & CVT_DST_WINDOW) != 0;
    // Without the flag, the caller's lowBit and highBit are ignored.
    const int32_t low = t.window ? a.lowBit : -1, high = t.window ? a.highBit : -1;
    if (!grayWindowOf(a.dstBits, a.dstBits, low, high, t.gray)) return ERR_INV_PARAM;
  }
  return SUCCESS;
}

}  // namespace pntg::color
