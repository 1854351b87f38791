// GDI object handles and their deletion.
#include "gdi_objects.h"

#include "pntg/os_palette.h"

namespace pntg::sys {

// Never destroyed, like every table of the layer (see handle_table.h).
HandleTable<GdiObject>& gdiObjects() {
  static auto* table = new HandleTable<GdiObject>(HandleKind::Gdi);
  return *table;
}

}  // namespace pntg::sys

extern "C" int32_t osDeleteObject(uint32_t object) { return pntg::sys::gdiObjects().remove(object) ? 1 : 0; }
