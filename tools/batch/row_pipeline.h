// An image converted into another row by row, on three threads side by
// side: the input is read on a thread of its own, a worker makes each
// output row as soon as its input row is read, and the writer writes each
// row as soon as it is made. The output is never held whole (a ring of rows
// carries it from the worker to the writer), and the input's memory is
// given back behind the worker, so a large photograph is held about once.
// Where no thread can be started, the stages take turns on the caller's.
#pragma once

#include <cstdint>
#include <string>

#include "cli/progress.h"
#include "cli/report.h"
#include "formats/file_formats.h"
#include "image/image.h"

namespace pntg::tool {

// What makes the rows of an output from those of its input (dither does
// that with the library's dither state).
class RowMaker {
 public:
  virtual ~RowMaker() = default;
  // The input's size, layout and palette are known, its pixels not yet:
  // gets ready, and sets the size, layout and palette of the output in
  // *output (which holds no pixels).
  virtual Outcome start(const Image& input, Image* output) = 0;
  // Makes output row y into `out` from input row y, which has been read.
  virtual Outcome row(int32_t y, const uint8_t* in, uint8_t* out) = 0;
};

// Reads `input`, has `maker` make the rows of the output and writes them to
// `target` in `format` (whose rows `write` does not name) through a
// temporary file that is renamed only once the image is written whole.
// Progress, when given, shows the rows made as the progress of `input`.
// The outcome of the first stage that fails: the read, the making of a
// row, or the write, whose failures name the target.
Outcome convertRows(const std::string& input, const std::string& target, const FileFormat& format, WriteOptions write,
                    RowMaker& maker, Progress* progress);

}  // namespace pntg::tool
