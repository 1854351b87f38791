// The image data of a PNG (the zlib stream its IDAT chunks carry, RFC
// 1950) for rows written unfiltered (filter type None), compressed by a
// match finder made for 1-bit rows. What such rows repeat are runs of one
// byte (white or black stretches: a copy from one byte back), stretches of
// the row above (a copy from a row and its filter byte back) and of the
// row above that (ordered dither patterns), so those are the only matches
// it looks for, at every position, with no hash tables to set up: a
// MacPaint page comes out about as small as zlib's level 6 makes it, in a
// fraction of the time of zlib's fastest run-length coding. Any bytes come
// out as a valid stream, though rows of deeper pixels compress better with
// zlib's general matches. Memory: a window of 8 KB of rows (at least three)
// and a block's literals and matches (deflate_blocks.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "formats/png/adler32.h"
#include "formats/png/deflate_blocks.h"

namespace pntg::tool {

class RowDeflater {
 public:
  // Rows of rowBytes bytes each, the filter byte not counted.
  explicit RowDeflater(size_t rowBytes);

  // Where the next row's bytes go; addRow then takes them.
  uint8_t* nextRow() { return slot(filled_) + 1; }
  void addRow();
  // Ends the stream after the last row.
  void finish();

  // The compressed bytes made so far and not yet taken.
  std::span<const uint8_t> output() const { return blocks_.output(); }
  void clearOutput() { blocks_.clearOutput(); }

 private:
  // Bytes kept after the rows, which the matching reads sixteen at a time
  // past a row's end, and before them.
  static constexpr size_t kMargin = 32;
  // The rows above a row that matches may reach.
  static constexpr size_t kHistoryRows = 2;

  uint8_t* slot(size_t k) const { return window_.get() + kMargin + k * stride_; }
  void codeRow(size_t k);
  size_t continueMatch(const uint8_t* row);

  size_t stride_;  // a row with its filter byte: the distance to the byte above
  // The rows in order, each after the one above, so that a match reads
  // back across a row's start as the stream does; when the window is full,
  // the rows matches may reach move to the front. The checksum is taken
  // over the rows before they move, many at a time.
  size_t slots_;
  std::unique_ptr<uint8_t[]> window_;
  size_t filled_ = 0;   // rows in the window
  size_t checked_ = 0;  // rows at the front the checksum has taken
  // A match that reached the end of the previous row and may go on in this
  // one (0 when there is none).
  unsigned openLength_ = 0, openDistance_ = 0;
  uint32_t adler_ = kAdler32Start;
  DeflateBlocks blocks_;
};

}  // namespace pntg::tool
