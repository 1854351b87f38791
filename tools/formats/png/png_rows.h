// What the two PNG decoders share: the tool's own for the common kinds
// (png_decoder.h) and libpng for the rest (read_png.cpp). Both hand over
// rows of 8- or 16-bit samples (16-bit ones big-endian, as stored; grey
// below 8 bits one sample a byte), which become image rows here.
#pragma once

#include <png.h>

#include <cstdint>

#include "formats/image_readers.h"
#include "image/image.h"

namespace pntg::tool {

// The samples of a PNG's decoded rows: grey, grey and alpha, colour or
// colour and alpha (PNG's colour type), their bit depth, and the colour
// that tRNS makes transparent, if any.
struct PngSamples {
  int bitDepth = 0, colorType = 0;
  bool hasTransparentColor = false;
  png_color_16 transparent{};
};

// The layout rows of these samples take: 48-bit colour for 16-bit samples,
// else 24-bit colour or 8-bit grey.
PixelLayout composedLayout(const PngSamples& samples);

// Whether decoded rows of these samples are rows of composedLayout as they
// stand: opaque 8-bit grey and colour.
bool storedAsComposed(const PngSamples& samples);

// One decoded row of `width` pixels as a row of composedLayout: alpha and
// the transparent colour composed on white, grey below 8 bits scaled to
// 0..255, 16-bit samples in the machine's order.
void composeRow(const PngSamples& samples, const uint8_t* in, uint8_t* out, int32_t width);

}  // namespace pntg::tool
