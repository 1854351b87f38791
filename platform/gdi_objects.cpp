// GDI object handles and their deletion.
#include "gdi_objects.h"

#include "pntg/os_palette.h"

namespace pntgsys {

// Never destroyed, like every table of the layer (see handle_table.h).
HandleTable<GdiObject>& gdiObjects() {
  static auto* table = new HandleTable<GdiObject>(HandleKind::Gdi);
  return *table;
}

}  // namespace pntgsys

extern "C" int32_t osDeleteObject(uint32_t object) {
  return pntgsys::gdiObjects().remove(object) ? 1 : 0;
}
