// An image laid out on the MacPaint page in a bitmap of its own depth, with
// the dither method its kind asks for.
#include "macpaint/page_encode.h"

#include <utility>

#include "imaging/image_bitmap.h"
#include "imaging/indexed_shrink.h"
#include "pntg/dither.h"
#include "pntg/status.h"
#include "pntg/storage.h"

namespace pntg::tool {

int32_t pageBitmap(Image image, const PageChoices& choices, ImageSize source, PageBitmap* page, std::string* error) {
  const DitherMethod method = choices.ditherMethod                   ? *choices.ditherMethod
                              : image.layout == PixelLayout::Bilevel ? DitherMethod{DITHER_NONE}
                                                                     : DitherMethod{DITHER_FLOYD};
  page->style = MonoStyle{method, choices.tone};
  // Smoothing a palette image would blend indexes and dither them back to
  // the palette before the page is dithered again: its colours go to the
  // bitmap instead, a band of rows at a time when it shrinks onto the page
  // (it is then on the page at its size).
  bool shrunk = false;
  int32_t r = SUCCESS;
  if (resizeSmooths(choices.resize) && choices.layout != PageLayout::Center && image.layout == PixelLayout::Indexed8) {
    const ImageSize onPage = scaledOnPage(choices.layout, source);
    shrunk = onPage.width <= image.width && onPage.height <= image.height;
    if (shrunk) {
      r = shrinkIndexed(image, onPage.width, onPage.height, choices.resize, &page->bitmap);
      image = Image();
      if (r != SUCCESS) {
        *error = "cannot lay the image out on the page";
        return r;
      }
    } else {
      expandIndexed(&image);
    }
  }
  if (!shrunk) {
    r = bitmapFromImage(std::move(image), &page->bitmap);  // the bitmap holds the pixels now
    if (r != SUCCESS) {
      *error = "cannot hold the image in memory";
      return r;
    }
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
