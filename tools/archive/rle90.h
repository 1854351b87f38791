// Run-length coding with the marker byte 0x90, as BinHex and StuffIt's
// method 1 use it: 0x90 n after a byte stands for n copies of it in all (it
// stands once already, so n - 1 more; n = 1 adds none), and 0x90 0x00 is
// the byte 0x90 itself.
#pragma once

#include <cstdint>
#include <utility>

namespace pntg::tool {

// Undoes the runs of the coded bytes that `Source::next()` gives (-1 at
// their end), one byte at a time.
template <typename Source>
class Rle90Decoder {
 public:
  explicit Rle90Decoder(Source source) : source_(std::move(source)) {}
  // The next byte, or -1 where the coded bytes end or break the rules (a
  // run with no byte before it).
  int next() {
    for (;;) {
      if (repeat_ > 0) {
        --repeat_;
        return last_;
      }
      const int byte = source_.next();
      if (byte != kMarker) return last_ = byte;
      const int count = source_.next();
      if (count < 0 || (count > 0 && last_ < 0)) return -1;
      if (count == 0) return last_ = kMarker;
      repeat_ = count - 1;
    }
  }
  Source& source() { return source_; }

 private:
  static constexpr int kMarker = 0x90;
  Source source_;
  int last_ = -1, repeat_ = 0;
};

}  // namespace pntg::tool
