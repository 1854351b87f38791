#include "imaging/resize_method.h"

#include "imaging/line_art.h"
#include "pntg/palette.h"
#include "pntg/resize.h"

namespace pntg::tool {
namespace {

constexpr NamedMethod<ResizeMethod> kMethods[] = {
    {"auto", ResizeMethod::Auto,
     "black and white: favor-black to shrink line art and text, resample to shrink dithered or patterned "
     "pictures, nearest to grow; grey and colour: resample to shrink, spline to grow"},
    {"nearest", ResizeMethod::Nearest, "nearest neighbour: sharp, but photos alias"},
    {"favor-black", ResizeMethod::FavorBlack, "black and white: thin black lines and small text survive"},
    {"resample", ResizeMethod::Resample, "box averages to shrink, straight ramps to grow"},
    {"spline", ResizeMethod::Spline, "cubic splines to grow (resample where a side shrinks)"},
};

constexpr MethodTable<ResizeMethod> kTable(kMethods);

// Black-and-white: one bit a pixel with a grey palette, where the library's
// favour-black resize applies.
bool blackAndWhite(const BitmapDesc* bitmap) { return bitmap->bitsPerPixel == 1 && bmpIsGray(bitmap) != 0; }

}  // namespace

uint32_t resizeFlags(ResizeMethod method, BitmapDesc* bitmap, int32_t width, int32_t height) {
  switch (method) {
    case ResizeMethod::Auto: {
      // Black-and-white art stays crisp; grey and colour are smoothed, which
      // the interpolating resize does by itself: splines where a side
      // grows, averages when none does. Shaded black-and-white pictures
      // shrink by averages dithered again, which keep their tone where
      // favour-black would fill their dither with black.
      if (!blackAndWhite(bitmap)) return RESIZE_INTERPOLATE;
      bool shrinks = width < bitmap->width || height < bitmap->height;
      if (!shrinks) return 0;
      return isLineArt(bitmap) ? RESIZE_FAVOR_BLACK : RESIZE_RESAMPLE;
    }
    case ResizeMethod::FavorBlack: return blackAndWhite(bitmap) ? RESIZE_FAVOR_BLACK : 0;
    case ResizeMethod::Nearest: return 0;
    case ResizeMethod::Resample: return RESIZE_RESAMPLE;
    case ResizeMethod::Spline: return RESIZE_INTERPOLATE;
  }
  return 0;
}

bool resizeSmooths(ResizeMethod method) {
  return method != ResizeMethod::Nearest && method != ResizeMethod::FavorBlack;
}

const MethodTable<ResizeMethod>& resizeMethods() { return kTable; }

}  // namespace pntg::tool
