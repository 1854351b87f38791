// An image made ready for the MacPaint page, the steps the tool's encode and
// the page share between reading an image and saving it: the layout on the
// 576 x 720 page with its resize method, and the black-and-white style
// (dither method and tone) in which the save converts its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/image.h"
#include "imaging/dither_method.h"
#include "imaging/page_layout.h"
#include "imaging/resize_method.h"
#include "imaging/tone.h"
#include "macpaint/mono_row.h"
#include "pntg/bitmap_desc.h"

namespace pntg::tool {

// How an image goes onto the page.
struct PageChoices {
  PageLayout layout = PageLayout::Fit;
  ResizeMethod resize = ResizeMethod::Auto;
  std::optional<DitherMethod> ditherMethod;  // none: by the kind of image (none for black and white, else floyd)
  Tone tone;
};

// The image on the page, for encodeMacPaint.
struct PageBitmap {
  BitmapDesc bitmap{};
  bool asIs = false;  // the bitmap is the page itself
  MonoStyle style{};
};

// Lays `image` out on the page as the choices say, scaled as an image of
// its size in its file, `source` (which the image may be smaller than: a
// JPEG decoded at a fraction). The bitmap takes the image's pixels and is
// the caller's to free (bmpFree) on success. SUCCESS, or a failure status
// with a message in *error (nothing left to free).
int32_t pageBitmap(Image image, const PageChoices& choices, ImageSize source, PageBitmap* page, std::string* error);

}  // namespace pntg::tool
