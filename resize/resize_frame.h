// The frame that resizeResample and resizeInterpolate share: the target made
// like the source, the working format, the buffers, the conversions into and
// out of the working format, dithering back to a palette, locks, progress,
// and the replacement of the caller's descriptor only on success. A method
// supplies the horizontal row resampling and its vertical procedure, which
// fetches resampled source rows and emits finished target rows through the
// frame.
#pragma once

#include <cstdint>

#include "pntg/bitmap_desc.h"
#include "pntg/palette.h"
#include "resize/resize_steps.h"

namespace pntg {

// How a bitmap's rows are held while they are resized.
struct WorkingFormat {
  int32_t bits;        // depth of a working row: 16 (grey), 24, 32, 48 or 64
  int32_t channels;    // interleaved channels of a working pixel
  int32_t sampleBits;  // 8 or 16
  int32_t conversion;  // depth code of the bitmap side of the conversions
  bool grayOrder;      // grey levels (order 2) rather than blue, green, red
  bool dither;         // back to the palette by dithering, not by conversion
  // 8-bit grey levels, or a rising 256-level grey ramp, where the three
  // working channels would be equal and the luminance of three equal
  // channels is that level: the rows are resized as one 8-bit channel, the
  // bitmap's bytes as they are.
  bool levels;
};

WorkingFormat workingFormatOf(const BitmapDesc& source);

// Buffers a vertical procedure needs beside the frame's own, one value a
// sample of a target working row each.
struct VerticalPlan {
  int32_t workingRows = 0;  // rows of the working format
  int32_t wordArrays = 0;   // 32-bit integers
  int32_t floatArrays = 0;  // 32-bit floats
  int32_t sumBytes = 0;     // bytes of one sum (2, 4 or 8), 0 for none
};

// The horizontal pass of a method.
enum class RowMethod { Resample, Spline };

class ResizeFrame;

struct ResizeMethod {
  RowMethod rows;
  VerticalPlan (*plan)(const ResizeFrame& frame);
  int32_t (*run)(ResizeFrame& frame);
};

// Runs `method` from the checks to the replacement of the caller's bitmap.
int32_t runResize(BitmapDesc* bitmap, int32_t width, int32_t height, const ResizeMethod& method);

class ResizeFrame {
 public:
  int32_t sourceHeight() const { return sourceHeight_; }
  int32_t targetHeight() const { return targetHeight_; }
  int32_t sampleBits() const { return format_.sampleBits; }
  // Samples of a target working row.
  int32_t samples() const { return samples_; }

  template <typename T>
  T* working(int32_t i) const {
    return static_cast<T*>(working_[i]);
  }
  int32_t* words(int32_t i) const { return static_cast<int32_t*>(words_[i]); }
  float* floats(int32_t i) const { return static_cast<float*>(floats_[i]); }
  void* sums() const { return sums_; }

  // Source row y read, converted and resampled into a working row.
  int32_t fetch(int32_t y, void* working);
  // A finished working row written to the next target row, with its progress.
  int32_t emit(const void* working);
  int32_t emitted() const { return emitted_; }

 private:
  friend int32_t runResize(BitmapDesc*, int32_t, int32_t, const ResizeMethod&);

  BitmapDesc* source_ = nullptr;
  BitmapDesc* target_ = nullptr;
  BitmapDesc* ditherDesc_ = nullptr;
  WorkingFormat format_{};
  RowMethod rows_ = RowMethod::Resample;
  int32_t sourceWidth_ = 0, targetWidth_ = 0, sourceHeight_ = 0, targetHeight_ = 0;
  int32_t kernelChannels_ = 0;
  int32_t columnStep_ = 0, columnRemainder_ = 0, columnsGrow_ = 0;
  bool rowsAsTheyAre_ = false;  // working rows go to the target unconverted
  int32_t sourceBytes_ = 0;     // bytes of a source row's pixels
  int32_t samples_ = 0;
  uint32_t workingBytes_ = 0;
  uint8_t* sourceRow_ = nullptr;
  uint8_t* outputRow_ = nullptr;
  void* working_[5] = {};
  void* words_[3] = {};
  void* floats_[2] = {};
  void* sums_ = nullptr;
  void* splineScratch_[2] = {};  // floats
  const ColorEntry* palette_ = nullptr;
  int32_t emitted_ = 0;
  Progress* progress_ = nullptr;

  int32_t convertIn(void* row, int32_t width) const;
  void resampleRow(const void* source, void* working) const;
};

// The vertical box average both methods use when the height shrinks: each
// target row averages step source rows, one more each time the accumulator
// (grown by the remainder) reaches the target height; source rows are read
// in order, and once they are used up the last one counts again.
VerticalPlan averageRowsPlan(const ResizeFrame& frame, int32_t step);
int32_t averageRows(ResizeFrame& frame, int32_t step, int32_t remainder);

}  // namespace pntg
