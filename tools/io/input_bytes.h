// An input read in pieces, never further than a reader asks: endless inputs
// (devices, pipes) cost no more than the format needs, and a reader can
// refuse a header whose data cannot be in a file of known length before it
// allocates for that data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "image/image.h"

namespace pntg::tool {

class InputBytes {
 public:
  // Reads `file` from where it stands, `bufferBytes` at a time; its length
  // is known when it is a regular file.
  explicit InputBytes(std::FILE* file, size_t bufferBytes = kDefaultBufferBytes);
  static constexpr size_t kDefaultBufferBytes = 64 * 1024;
  // Reads bytes in memory, which outlive this: an input of known length
  // that is never read from a file.
  explicit InputBytes(std::span<const uint8_t> bytes);

  // The bytes not read yet, when the input's length is known.
  std::optional<uint64_t> bytesLeft() const;
  // Whether `count` more bytes are there to be read: told by the length of
  // an input whose length is known, else found by reading ahead, keeping
  // what is read for the reads to come (so ask only for small counts).
  bool hasAtLeast(size_t count);
  // The next `count` bytes without reading past them: fewer at the end of
  // the input. The pointer stays valid until the next call.
  const uint8_t* look(size_t count, size_t* available);
  // The next byte, or -1 at the end of the input; peek leaves it unread.
  int peek();
  int get();
  // Up to `count` bytes into `out`; fewer only at the end of the input.
  size_t read(uint8_t* out, size_t count);
  // Appends `count` bytes to *out, which grows as they arrive, unless the
  // input is known to hold them, when it is sized once. False when the input
  // ends first (*out then holds what there was). For std::vector<uint8_t>
  // and PixelBytes.
  template <typename ByteVector>
  bool readAppending(size_t count, ByteVector* out);
  // A read of the file failed (rather than ended).
  bool failed() const { return failed_; }

 private:
  bool fill(size_t wanted);
  // The bytes begin_ and end_ count in: the buffer, or the bytes in memory.
  const uint8_t* data() const { return file_ ? buffer_.data() : memory_.data(); }

  std::FILE* file_;
  std::span<const uint8_t> memory_;
  std::optional<uint64_t> length_;
  uint64_t consumed_ = 0;                                         // bytes handed out
  std::vector<uint8_t, UninitializedAllocator<uint8_t>> buffer_;  // grown without zeros: only bytes read are looked at
  size_t begin_ = 0, end_ = 0;                                    // the buffered bytes not handed out yet
  bool atEnd_ = false, failed_ = false;
};

}  // namespace pntg::tool
