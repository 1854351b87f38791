/*
 * Turns decoded PNG rows into image rows: composedLayout picks the layout, storedAsComposed tells
 * when a plain copy will do, and composeRow converts pixel by pixel, testing depth and colour as
 * composedLayout does so that its output step fits that layout.
 */
#include "formats/png/png_rows.h"

#include "formats/image_readers.h"

namespace pntg::tool {
namespace {

uint32_t sampleAt(const uint8_t* p, bool wide) { return wide ? uint32_t{p[0]} << 8 | p[1] : p[0]; }

}  // namespace

PixelLayout composedLayout(const PngSamples& samples) {
  return samples.bitDepth == 16                     ? PixelLayout::Rgb48
         : samples.colorType & PNG_COLOR_MASK_COLOR ? PixelLayout::Rgb24
                                                    : PixelLayout::Gray8;
}

bool storedAsComposed(const PngSamples& samples) {
  return (samples.colorType == PNG_COLOR_TYPE_RGB || samples.colorType == PNG_COLOR_TYPE_GRAY) &&
         samples.bitDepth == 8 && !samples.hasTransparentColor;
}

void composeRow(const PngSamples& samples, const uint8_t* in, uint8_t* out, int32_t width) {
  const bool wide = samples.bitDepth == 16;
  const uint32_t top = wide ? 65535 : 255;
  const bool color = samples.colorType & PNG_COLOR_MASK_COLOR;
  const bool hasAlpha = samples.colorType & PNG_COLOR_MASK_ALPHA;
  const int channels = (color ? 3 : 1) + (hasAlpha ? 1 : 0);
  const size_t sampleBytes = wide ? 2 : 1;
  // Grey of 16 bits takes 6 bytes too, its one sample repeated across the three channels of Rgb48.
  const uint32_t outBytes = wide ? 6 : color ? 3 : 1;
  const uint32_t grayTop = (1u << samples.bitDepth) - 1;
  const png_color_16& t = samples.transparent;
  for (int32_t x = 0; x < width; ++x, in += size_t(channels) * sampleBytes, out += outBytes) {
    uint32_t s[3];
    for (int c = 0; c < (color ? 3 : 1); ++c) s[c] = sampleAt(in + size_t(c) * sampleBytes, wide);
    if (!color) s[1] = s[2] = s[0];
    uint32_t alpha = hasAlpha ? sampleAt(in + size_t(channels - 1) * sampleBytes, wide) : top;
    // Compared before the scaling below, since the transparent colour is held at the stored depth:
    // 2-bit grey 2 has to meet 2, not 170.
    if (samples.hasTransparentColor && (color ? s[0] == t.red && s[1] == t.green && s[2] == t.blue : s[0] == t.gray))
      alpha = 0;
    // Scaled before composing, so that samples and top share the range 0..255: 2-bit grey 2
    // becomes (510 + 1) / 3 = 170.
    if (!color && !wide && samples.bitDepth < 8)
      for (uint32_t& v : s) v = (v * 255 + grayTop / 2) / grayTop;
    if (alpha != top)  // opaque samples stay as they are
      for (uint32_t& v : s) v = onWhite(v, alpha, top);
    storeSamples(out, s, wide, outBytes);
  }
}

}  // namespace pntg::tool
