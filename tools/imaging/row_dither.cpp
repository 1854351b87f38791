/*
 * Turns rows of pixels into palette indexes, one row per call. start() clears the previous state,
 * picks a working form for the rows (grey, RGB or the source's own) and sets up either the tool's
 * ditherer or the library's. row() then converts, tones and dithers in that same form, so start()
 * has to succeed first. Rows go in top to bottom order of the picture, since one dither state
 * serves them all.
 */
#include "imaging/row_dither.h"

#include <algorithm>
#include <cstring>

#include "pntg/convert.h"
#include "pntg/dither.h"
#include "pntg/os_palette.h"

namespace pntg::tool {
namespace {

// Rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2. The product is taken in 64
// bits so that a wide row does not overflow.
size_t rowBytes(int32_t width, int32_t bits) { return size_t((uint64_t(width) * uint32_t(bits) + 7) / 8); }

// The palette matched in linear light when the rows are dithered in it, so
// that the errors carried are errors of light.
std::vector<ColorEntry> matchedPalette(const std::vector<ColorEntry>& palette, const Tone& tone) {
  std::vector<ColorEntry> matched = palette;
  if (!tone.linear) return matched;
  // Only the linear setting is carried over; the other tone settings apply to the rows, not to the
  // palette.
  Tone linearOnly;
  linearOnly.linear = true;
  const ToneTable toLinear = toneTable(linearOnly);
  for (ColorEntry& e : matched) e = {toLinear[e.blue], toLinear[e.green], toLinear[e.red], e.reserved};
  return matched;
}

}  // namespace

RowDitherer::~RowDitherer() { stop(); }

// The dither state goes before the ramp, because desc_ may still refer to it. Zeroing the handle
// lets start() and the destructor both call this without deleting the ramp twice.
void RowDitherer::stop() {
  ditherFree(&desc_);
  if (grayRamp_) osDeleteObject(grayRamp_);
  grayRamp_ = 0;
}

int32_t RowDitherer::start(const BitmapDesc& source, int32_t width, const DitherMethod& method,
                           const std::vector<ColorEntry>& palette, int32_t paletteBits, const Tone& tone) {
  stop();
  // Must follow stop(), which needs the old descriptor to release its state.
  std::memset(&desc_, 0, sizeof desc_);
  desc_.width = width;
  desc_.height = 1;
  tool_ = method.tool ? method.tool() : nullptr;
  toGray_ = palAllGray(palette.data(), uint32_t(palette.size())) != 0;
  toned_ = tone.active();
  if (toned_) tone_ = toneTable(tone);
  // A grey palette gives 8 even without a tone; a colour palette gives 24 with a tone or a tool
  // method, else 0. convertFrom relies on this, on toGray_ and on the width set above.
  normalBits_ = toGray_ ? 8 : toned_ || tool_ ? 24 : 0;
  if (normalBits_) {
    const int32_t r = convertFrom(source);
    if (r != SUCCESS) return r;
  } else {
    readAsIs(source);
  }
  const std::vector<ColorEntry> matched = matchedPalette(palette, tone);
  if (!tool_) return startLibrary(method.library, palette, matched, paletteBits);
  // One channel or three agrees with normalBits_ of 8 or 24, which is never 0 when tool_ is set.
  tool_->start(width, toGray_ ? 1 : 3, matched, paletteBits);
  return SUCCESS;
}

int32_t RowDitherer::convertFrom(const BitmapDesc& source) {
  sourceBits_ = source.bitsPerPixel;
  sourceOrder_ = source.pixelOrder;
  sourceColors_.clear();
  sourceTable_ = nullptr;
  windowFlag_ = 0;
  lowBit_ = highBit_ = -1;
  if (source.bitsPerPixel <= 8) {
    sourceColors_.resize(size_t(1) << source.bitsPerPixel);
    if (bmpGetPalette(&source, 0, uint32_t(sourceColors_.size()), sourceColors_.data()) != SUCCESS) {
      sourceColors_.clear();  // the default palette of the depth
    }
    sourceTable_ = sourceColors_.empty() ? nullptr : sourceColors_.data();
  } else if (bmpIsGrayDepth(&source)) {
    sourceOrder_ = ORDER_GRAY;
    windowFlag_ = CVT_SRC_WINDOW;
    lowBit_ = source.grayLowBit;
    highBit_ = source.grayHighBit;
    // Borrowed, not copied: the source's table has to outlive the rows.
    if (bmpHasGrayLut(&source)) sourceTable_ = static_cast<const ColorEntry*>(source.grayLut);
  }
  // Converted in place: room for the wider of the row and its normal form.
  scratch_.assign(rowBytes(desc_.width, std::max(source.bitsPerPixel, normalBits_)), 0);
  desc_.bitsPerPixel = normalBits_;  // grey through the ramp, or RGB24 in ORDER_RGB (0)
  if (!toGray_) return SUCCESS;
  std::vector<ColorEntry> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  grayRamp_ = palCreate(ramp.data(), 256);
  if (!grayRamp_) return ERR_NOMEM;
  desc_.hPalette = grayRamp_;
  desc_.colors = 256;
  return SUCCESS;
}

void RowDitherer::readAsIs(const BitmapDesc& source) {
  desc_.bitsPerPixel = source.bitsPerPixel;
  desc_.pixelOrder = source.pixelOrder;
  desc_.hPalette = source.hPalette;
  desc_.colors = source.colors;
  // The palette handle and lookup table are borrowed, so the source must keep them until the last
  // row.
  desc_.flags = source.flags & BMP_GRAY_LUT;
  desc_.grayLowBit = source.grayLowBit;
  desc_.grayHighBit = source.grayHighBit;
  desc_.grayLut = source.grayLut;
  desc_.grayLutCount = source.grayLutCount;
}

int32_t RowDitherer::startLibrary(int32_t method, const std::vector<ColorEntry>& palette,
                                  const std::vector<ColorEntry>& matched, int32_t paletteBits) {
  desc_.ditherMethod = method;
  // Tests the palette as given, since linear matching may have changed the colours in `matched`.
  // The entries must agree byte for byte and in order.
  const bool sixteen =
      palette.size() == 16 && std::memcmp(palette.data(), defaultPalette(4), 16 * sizeof(ColorEntry)) == 0;
  cache_.assign(sixteen ? DITHER_CACHE_CELLS : 0, 0);
  return ditherCreate(&desc_, matched.data(), int32_t(matched.size()), paletteBits, sixteen ? cache_.data() : nullptr);
}

int32_t RowDitherer::row(const uint8_t* in, uint8_t* out) {
  if (!normalBits_) return ditherRow(&desc_, in, out);
  // cvtRow works in place, so the caller's row is copied and stays unchanged.
  std::memcpy(scratch_.data(), in, rowBytes(desc_.width, sourceBits_));
  const int32_t r = cvtRow(scratch_.data(), desc_.width, sourceBits_, normalBits_ == 8 ? GRAY8 : 24, sourceOrder_,
                           toGray_ ? ORDER_GRAY : ORDER_RGB, sourceTable_, nullptr, windowFlag_, lowBit_, highBit_);
  if (r != SUCCESS) return r;
  if (toned_) {
    uint8_t* p = scratch_.data();
    // One table serves every byte, so red, green and blue follow the same curve.
    for (size_t i = 0, n = rowBytes(desc_.width, normalBits_); i < n; ++i) p[i] = tone_[p[i]];
  }
  if (tool_) {
    tool_->row(scratch_.data(), out);
    return SUCCESS;
  }
  return ditherRow(&desc_, scratch_.data(), out);
}

}  // namespace pntg::tool
