// Bringing an image to the MacPaint page of 576 x 720 pixels:
//   fit      scaled (keeping the aspect ratio) to fit inside the page,
//            centred on white
//   stretch  stretched to the whole page: by the tool when the resize method
//            asks for favour-black, else left to the module (nearest)
//   center   not scaled: centred on white, cut where it is larger
// A 1-bit image of the page's size is saved as it is whatever the layout.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "imaging/resize_method.h"
#include "pntg/bitmap_desc.h"

namespace pntg::tool {

enum class PageLayout { Fit, Stretch, Center };

// The size an image of `source`'s size is scaled to on the page: the size
// that fits it or the whole page's; {0, 0} when it is centred as it is.
ImageSize scaledOnPage(PageLayout layout, ImageSize source);

// Rearranges `bitmap` for the layout (it may be resized or replaced by a
// page-sized canvas) and tells whether the module is to save it as it is.
// The scaled size is worked out from `source`, the image's size in its
// file, which the bitmap may be smaller than (a JPEG decoded at a fraction).
// SUCCESS, or a failure status with the bitmap still allocated.
int32_t layOutPage(BitmapDesc* bitmap, PageLayout layout, ResizeMethod method, ImageSize source, bool* asIs);

}  // namespace pntg::tool
