// An image laid out on the MacPaint page in a bitmap of its own depth, with
// the dither method its kind asks for.
#include "macpaint/page_encode.h"

#include <utility>

#include "imaging/image_bitmap.h"
#include "pntg/dither.h"
#include "pntg/status.h"
#include "pntg/storage.h"

namespace pntg::tool {

int32_t pageBitmap(Image image, const PageChoices& choices, ImageSize source, PageBitmap* page, std::string* error) {
  // Smoothing a palette image would blend indexes and dither them back to
  // the palette before the page is dithered again: its colours go to the
  // bitmap instead.
  if (resizeSmooths(choices.resize) && choices.layout != PageLayout::Center) expandIndexed(&image);
  const int32_t method = choices.ditherMethod >= 0              ? choices.ditherMethod
                         : image.layout == PixelLayout::Bilevel ? DITHER_NONE
                                                                : DITHER_FLOYD;
  page->style = MonoStyle{method, choices.tone};
  int32_t r = bitmapFromImage(std::move(image), &page->bitmap);  // the bitmap holds the pixels now
  if (r != SUCCESS) {
    *error = "cannot hold the image in memory";
    return r;
  }
  r = layOutPage(&page->bitmap, choices.layout, choices.resize, source, &page->asIs);
  if (r != SUCCESS) {
    bmpFree(&page->bitmap);
    *error = "cannot lay the image out on the page";
    return r;
  }
  return SUCCESS;
}

}  // namespace pntg::tool
