// resizeInterpolate: the cubic-spline resize is not part of this library
// yet; a call is refused rather than served by another method.
#include "pntg/resize.h"
extern "C" int32_t resizeInterpolate(BitmapDesc*, int32_t, int32_t) { return ERR_INV_PARAM; }
