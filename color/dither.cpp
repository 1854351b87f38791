// The life of a dither state: ditherCreate classifies the target palette,
// obtains the colour cache and the error lines and attaches the state to the
// dither descriptor; ditherFree releases it. Mapping rows is dither_row.cpp.
#include <cstring>

#include "color/color_cache.h"
#include "color/dither_methods.h"
#include "color/gray_window.h"
#include "color/palette_kinds.h"
#include "pntg/convert.h"
#include "pntg/heap.h"
#include "runtime/checked_size.h"

namespace pntg::color {
namespace {

// Releases what a state owns and the state itself.
void releaseState(DitherState* s) {
  if (!s) return;
  if (s->paletteKind == PALETTE_SEARCH) heapFree(s->colorCache);
  for (int32_t i = 0; i < DITHER_MAX_ERROR_LINES; ++i) {
    heapFree(s->redErrors[i]);
    heapFree(s->greenErrors[i]);
    heapFree(s->blueErrors[i]);
  }
  heapFree(s);
}

// The significant-bit window of grey source pixels; false for a window that
// is empty or outside the depth, or a lookup table too short for it.
bool grayWindowOfDesc(const BitmapDesc& desc, GrayWindow& w) {
  const bool lut = bmpHasGrayLut(&desc);
  if (!grayWindowOf(desc.bitsPerPixel, lut ? desc.bitsPerPixel : 8, desc.grayLowBit, desc.grayHighBit, w)) {
    return false;
  }
  return !lut || (desc.grayLutCount > 0 && uint32_t(desc.grayLutCount) > w.mask);
}

int32_t createState(BitmapDesc& desc, const ColorEntry* palette, int32_t colorCount, int32_t paletteBits,
                    int32_t* cache, DitherState*& out) {
  if (!bmpDepthSupported(desc.bitsPerPixel) || colorCount < 1 || colorCount > 256 || paletteBits < 1 ||
      paletteBits > 8 || desc.width < 1 || uint32_t(desc.ditherMethod) >= DITHER_METHOD_COUNT) {
    return ERR_INV_PARAM;
  }
  GrayWindow gray{};
  if (bmpIsGrayDepth(&desc) && !grayWindowOfDesc(desc, gray)) return ERR_INV_PARAM;

  const DiffusionKernel& kernel = kDiffusion[desc.ditherMethod];
  // Error lines of width + 2 x pad entries; the row and its pads must fit 32 bits.
  const pntg::CheckedSize checkedLineBytes =
      pntg::CheckedSize(uint32_t(desc.width)).plus(2 * uint32_t(kernel.pad)).times(sizeof(int32_t));
  if (!checkedLineBytes.within(INT32_MAX)) return ERR_NOMEM;
  const uint32_t lineBytes = checkedLineBytes.value();

  auto* s = static_cast<DitherState*>(heapAllocZero(sizeof(DitherState)));
  if (!s) return ERR_NOMEM;
  s->colorCount = colorCount;
  s->sourceBits = desc.bitsPerPixel;
  s->paletteBits = paletteBits;
  s->ditherKind = desc.ditherMethod;
  s->paletteKind = classifyPalette(palette, colorCount, cache != nullptr);
  if (s->paletteKind == PALETTE_CALLER_CACHE) {
    s->colorCache = cache;
  } else if (s->paletteKind == PALETTE_SEARCH) {
    s->colorCache = static_cast<int32_t*>(heapAllocZero(DITHER_CACHE_CELLS * sizeof(int32_t)));
    if (!s->colorCache) {
      releaseState(s);
      return ERR_NOMEM;
    }
  }

  const ColorEntry* target = palette ? palette : builtInPalette(colorCount);
  std::memcpy(s->targetPalette, target, 4 * size_t(colorCount));
  if (s->colorCache) {
    s->candidateCount = buildCandidates(s->targetPalette, colorCount, s->candidates);
  }

  if (desc.bitsPerPixel <= 8) {
    // Entries the descriptor's palette does not give keep the default colours.
    std::memcpy(s->sourcePalette, defaultPalette(desc.bitsPerPixel), 4u << desc.bitsPerPixel);
    const int32_t colors = desc.colors < 0 ? 0 : desc.colors > 256 ? 256 : desc.colors;
    if (desc.hPalette && colors > 0) palGetEntries(desc.hPalette, 0, uint32_t(colors), s->sourcePalette);
  }

  s->errorLineCount = kernel.lines;
  s->errorLineLength = kernel.lines ? int32_t(lineBytes / 4) : 0;
  for (int32_t i = 0; i < kernel.lines; ++i) {
    s->redErrors[i] = static_cast<int32_t*>(heapAllocZero(uint32_t(lineBytes)));
    s->greenErrors[i] = s->redErrors[i] ? static_cast<int32_t*>(heapAllocZero(uint32_t(lineBytes))) : nullptr;
    s->blueErrors[i] = s->greenErrors[i] ? static_cast<int32_t*>(heapAllocZero(uint32_t(lineBytes))) : nullptr;
    if (!s->blueErrors[i]) {
      releaseState(s);
      return ERR_NOMEM;
    }
  }

  if (s->colorCache) seedColorCache(s->colorCache, s->candidates, s->candidateCount);
  s->grayBits = gray.bits;
  s->grayMask = gray.mask;
  s->grayShift = gray.shift;
  out = s;
  return SUCCESS;
}

}  // namespace
}  // namespace pntg::color

using namespace pntg::color;

int32_t ditherCreate(BitmapDesc* desc, const ColorEntry* palette, int32_t colorCount, int32_t paletteBits,
                     int32_t* cache) {
  if (!desc) return ERR_INV_PARAM;
  DitherState* s = nullptr;
  const int32_t status = createState(*desc, palette, colorCount, paletteBits, cache, s);
  if (status == SUCCESS) desc->ditherState = s;
  return status;
}

int32_t ditherFree(BitmapDesc* desc) {
  if (desc) {
    releaseState(static_cast<DitherState*>(desc->ditherState));
    desc->ditherState = nullptr;
  }
  return SUCCESS;
}
