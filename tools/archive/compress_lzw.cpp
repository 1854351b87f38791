// Unix compress's LZW, decoded (compress_lzw.h has the rules).
#include "archive/compress_lzw.h"

#include <array>
#include <vector>

namespace pntg::tool {

namespace {

constexpr int kFirstWidth = 9, kMostWidth = 14;
constexpr uint32_t kClear = 256, kFirstFree = 257, kCodes = 1u << kMostWidth;

// The codes of `coded`, in groups as compress writes them.
class CodeReader {
 public:
  explicit CodeReader(std::span<const uint8_t> coded) : coded_(coded) {}
  // The next code of `width` bits, or -1 at the end of the bytes.
  int64_t next(int width) {
    const uint64_t end = bit_ + uint64_t(width);
    if (end > uint64_t(coded_.size()) * 8) return -1;
    uint32_t code = 0;
    for (int i = 0; i < width; ++i, ++bit_) code |= uint32_t(coded_[bit_ >> 3] >> (bit_ & 7) & 1) << i;
    return code;
  }
  // Passes over the rest of the group of codes of `width` bits that the
  // last code was read from; the next group starts here.
  void endGroup(int width) {
    const uint64_t group = uint64_t(width) * 8, into = bit_ - groupStart_;
    bit_ = groupStart_ + (into + group - 1) / group * group;
    groupStart_ = bit_;
  }

 private:
  std::span<const uint8_t> coded_;
  uint64_t bit_ = 0, groupStart_ = 0;
};

}  // namespace

bool decompressLzw(std::span<const uint8_t> coded, std::span<uint8_t> out, std::string* error) {
  // Each string is its prefix's code and a last byte; strings are written
  // out back to front through `stack`, which holds at most one per code.
  std::vector<uint16_t> prefix(kCodes);
  std::vector<uint8_t> suffix(kCodes), stack(kCodes);
  for (uint32_t c = 0; c < 256; ++c) suffix[c] = uint8_t(c);
  CodeReader reader(coded);
  int width = kFirstWidth;
  uint32_t free = kFirstFree;
  int64_t previous = -1;
  uint8_t first = 0;  // the first byte of the previous code's string
  size_t at = 0;
  while (at < out.size()) {
    if (free > (1u << width) - 1 && width < kMostWidth) {
      reader.endGroup(width);
      ++width;
    }
    const int64_t code = reader.next(width);
    if (code < 0) {
      *error = "LZW: the codes end after " + std::to_string(at) + " of " + std::to_string(out.size()) + " bytes";
      return false;
    }
    if (code == kClear) {
      reader.endGroup(width);
      width = kFirstWidth;
      free = kFirstFree;
      previous = -1;
      continue;
    }
    if (previous < 0) {
      if (code > 255) {
        *error = "LZW: the first code is " + std::to_string(code) + ", not a byte";
        return false;
      }
      out[at++] = first = uint8_t(code);
      previous = code;
      continue;
    }
    if (code > free || (code == free && free >= kCodes)) {
      *error = "LZW: the code " + std::to_string(code) + " is not in the table yet";
      return false;
    }
    // The string of `code`; for the code not yet in the table (free), the
    // previous string and its own first byte.
    size_t depth = 0;
    uint32_t walk = uint32_t(code);
    if (walk == free) {
      stack[depth++] = first;
      walk = uint32_t(previous);
    }
    while (walk > 255) {
      stack[depth++] = suffix[walk];
      walk = prefix[walk];
    }
    stack[depth++] = first = uint8_t(walk);
    while (depth > 0 && at < out.size()) out[at++] = stack[--depth];
    if (free < kCodes) {
      prefix[free] = uint16_t(previous);
      suffix[free] = first;
      ++free;
    }
    previous = code;
  }
  return true;
}

}  // namespace pntg::tool
