// The dithering methods by the names the commands take.
#pragma once

#include <cstdint>

#include "imaging/method_table.h"

namespace pntg::tool {

// The tool's own method beside the library's DITHER_* values.
constexpr int32_t kDitherAtkinson = 1000;

// The methods by name: the library's DITHER_* values and the tool's own.
const MethodTable<int32_t>& ditherMethods();

}  // namespace pntg::tool
