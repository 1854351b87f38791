// Rows of an image or bitmap dithered to a palette by the library's dither
// state, as a host does it.
//
// When every target colour is grey the rows are first brought to 8-bit grey
// by cvtRow and dithered from that: a grey palette renders nothing but the
// luminance, and grey rows are dithered on one channel instead of three.
// Rows whose tone is adjusted, or that a method of the tool's own
// dithers, are brought to 8-bit grey or to RGB the same way first. With
// linear light the palette is matched in linear light too, so that the
// errors carried are errors of light.
//
// The library maps the built-in 16-colour palette by a rule that only ever
// picks black and the seven bright colours; to let every one of the sixteen
// be chosen, that palette is searched through a colour cache of our own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/dither_method.h"
#include "imaging/tone.h"
#include "pntg/bitmap_desc.h"
#include "pntg/palette.h"

namespace pntg::tool {

class RowDitherer {
 public:
  RowDitherer() = default;
  ~RowDitherer();
  RowDitherer(const RowDitherer&) = delete;
  RowDitherer& operator=(const RowDitherer&) = delete;

  // Prepares for rows of `width` pixels laid out as `source` describes them
  // (bitsPerPixel, pixelOrder, palette, grey window and lookup table), to
  // be mapped with `method` to `palette`, indexes of `paletteBits` bits,
  // after `tone`. A state made before is released first. SUCCESS or the
  // failing status.
  int32_t start(const BitmapDesc& source, int32_t width, const DitherMethod& method,
                const std::vector<ColorEntry>& palette, int32_t paletteBits, const Tone& tone = {});
  // Maps the next row: (width * paletteBits + 7) / 8 bytes into `out`.
  int32_t row(const uint8_t* in, uint8_t* out);
  int32_t width() const { return desc_.width; }

 private:
  void stop();
  // Rows brought to normalBits_ first: what the conversion needs of the
  // source, and the grey ramp the dither state then reads them through.
  int32_t convertFrom(const BitmapDesc& source);
  // Rows dithered as they are: the dither state reads them as the source
  // describes them.
  void readAsIs(const BitmapDesc& source);
  // The library's dither state for `method`, with a colour cache of our own
  // for the built-in 16-colour palette.
  int32_t startLibrary(int32_t method, const std::vector<ColorEntry>& palette, const std::vector<ColorEntry>& matched,
                       int32_t paletteBits);

  BitmapDesc desc_{};  // the dither descriptor; borrows the source's palette
  bool toGray_ = false;
  int32_t normalBits_ = 0;  // 8 or 24 when rows are first converted to grey or RGB; 0: as they are
  bool toned_ = false;
  ToneTable tone_{};
  std::unique_ptr<ToolDitherer> tool_;  // the tool's own method, when it is one
  // For the grey conversion: the source format and its colours.
  int32_t sourceBits_ = 0, sourceOrder_ = 0, lowBit_ = -1, highBit_ = -1;
  uint32_t windowFlag_ = 0;
  std::vector<ColorEntry> sourceColors_;
  const ColorEntry* sourceTable_ = nullptr;
  std::vector<uint8_t> scratch_;
  OsHandle grayRamp_ = 0;       // the palette of the grey rows, owned here
  std::vector<int32_t> cache_;  // a colour cache of our own, when one is passed
};

}  // namespace pntg::tool
