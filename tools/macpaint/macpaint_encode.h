// The save host of a MacPaint file, shared by the tool and the page: the
// module's fltSave with save callbacks that convert each row to 1 bit per
// pixel, its file taken in memory by I/O functions of the host's own and
// put in the container asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "macpaint/macpaint_container.h"
#include "macpaint/module.h"
#include "macpaint/mono_row.h"
#include "pntg/bitmap_desc.h"

namespace pntg::tool {

// asIs: the bitmap is 576 x 720 and saved as it stands; otherwise the module
// copies it and stretches the copy to 576 x 720. The save callbacks turn
// the rows to black and white in `style`. The module writes the file named
// `fileName`; its bytes come out in *file in `container`, named `macName`
// in a MacBinary header and dated `macTime` (seconds since 1904). SUCCESS,
// or a failure status with a message in *error.
int32_t encodeMacPaint(const Module& module, BitmapDesc* bitmap, bool asIs, const MonoStyle& style,
                       const std::string& fileName, Container container, const std::string& macName, uint32_t macTime,
                       std::vector<uint8_t>* file, std::string* error);

// Why a save failed with `status`, in words.
const char* saveFailure(int32_t status);

}  // namespace pntg::tool
