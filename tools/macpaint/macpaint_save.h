// Saving a bitmap as a MacPaint file through the module's fltSave, as its
// host: the save host (macpaint_encode.h) makes the file in memory, which is
// written beside the target and renamed over it only when it is whole.
#pragma once

#include <string>

#include "macpaint/macpaint_container.h"
#include "macpaint/module.h"
#include "macpaint/mono_row.h"
#include "pntg/bitmap_desc.h"

namespace pntg::tool {

// asIs: the bitmap is 576 x 720 and saved as it stands; otherwise the module
// copies it and stretches the copy to 576 x 720. The save callbacks turn
// the rows to black and white in `style`. The file is written in
// `container`, named `macName` in a MacBinary header. SUCCESS, or a failure
// status with a message in *error; the target is then left as it was.
// targetIsNew: the caller found no file of the target's name (see
// OutputFile::openNew).
int32_t saveMacPaint(const Module& module, BitmapDesc* bitmap, bool asIs, const MonoStyle& style,
                     const std::string& target, bool targetIsNew, Container container, const std::string& macName,
                     std::string* error);

}  // namespace pntg::tool
