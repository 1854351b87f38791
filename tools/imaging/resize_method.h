// The resize methods by the names the commands take, and the bmpResize flags
// each chooses for a given bitmap and size.
#pragma once

#include <cstdint>

#include "imaging/method_table.h"
#include "pntg/bitmap_desc.h"

namespace pntg::tool {

enum class ResizeMethod {
  Auto,        // black and white: favour-black to shrink line art, resample
               // to shrink dithered pictures, nearest to grow;
               // grey and colour: resample to shrink, spline to grow
  Nearest,     // nearest neighbour
  FavorBlack,  // favour-black for black-and-white images, nearest for others
  Resample,    // box averages to shrink, linear interpolation to grow
  Spline,      // cubic splines along a growing side, box averages along a shrinking one
};

// The bmpResize flags with which `method` brings `bitmap` to width x height
// (auto reads a black-and-white bitmap's rows to tell line art from shading).
uint32_t resizeFlags(ResizeMethod method, BitmapDesc* bitmap, int32_t width, int32_t height);

// Whether the method blends grey and colour pixels (everything but nearest
// and favour-black), so that an indexed image has to be expanded first.
bool resizeSmooths(ResizeMethod method);

// The methods by name: "auto", "nearest", "favor-black", "resample",
// "spline".
const MethodTable<ResizeMethod>& resizeMethods();

}  // namespace pntg::tool
