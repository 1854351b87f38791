// The table of GDI objects shared by the host and the module. Palettes are
// the objects this layer makes; every GDI object kind derives from
// GdiObject, so that osDeleteObject can delete whichever kind a handle names.
#pragma once

#include <memory>

#include "handle_table.h"

namespace pntg::sys {

struct GdiObject {
  virtual ~GdiObject() = default;
};

HandleTable<GdiObject>& gdiObjects();

// The object of kind T that a live handle names, or null (a stale handle, an
// unknown one, or one naming another kind of object).
template <typename T>
std::shared_ptr<T> gdiObjectAs(uint32_t handle) {
  return std::dynamic_pointer_cast<T>(gdiObjects().get(handle));
}

}  // namespace pntg::sys
