// Bringing an image to the MacPaint page of 576 x 720 pixels:
//   fit      scaled (keeping the aspect ratio) to fit inside the page,
//            centred on white
//   stretch  stretched to the whole page: by the tool when the resize method
//            asks for favour-black, else left to the module (nearest)
//   center   not scaled: centred on white, cut where it is larger
// A 1-bit image of the page's size is saved as it is whatever the layout.
#pragma once

#include <cstdint>

#include "imaging/resize_method.h"
#include "pntg/bitmap_desc.h"

namespace pntg::tool {

enum class PageLayout { Fit, Stretch, Center };

// The size an image of width x height takes on the page in the layout:
// the page's for stretch, its fitted size for fit, its own for center.
void pageImageSize(PageLayout layout, int32_t width, int32_t height, int32_t* pageWidth, int32_t* pageHeight);

// Rearranges `bitmap` for the layout (it may be resized or replaced by a
// page-sized canvas) and tells whether the module is to save it as it is.
// SUCCESS, or a failure status with the bitmap still allocated.
int32_t layOutPage(BitmapDesc* bitmap, PageLayout layout, ResizeMethod method, bool* asIs);

}  // namespace pntg::tool
