#include "io/input_bytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "image/image.h"

namespace pntg::tool {

namespace {
// Growth of a buffer filled from an input of unknown length: doubling from
// this, so that a short input costs little and a long one few copies.
constexpr size_t kFirstGrowth = 64 * 1024;
// The most the first read takes, unless more is asked for: a page, enough
// for a header. A reader that then reads its data whole has the rest go
// straight from the file into place, not through the buffer.
constexpr size_t kFirstRead = 4096;
}  // namespace

InputBytes::InputBytes(std::FILE* file, size_t bufferBytes) : file_(file), buffer_(bufferBytes) {
  struct stat st {};
  long at = std::ftell(file);
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && uint64_t(st.st_size) >= uint64_t(at)) {
    length_ = uint64_t(st.st_size) - uint64_t(at);
  }
}

InputBytes::InputBytes(std::span<const uint8_t> bytes)
    : file_(nullptr), memory_(bytes), length_(bytes.size()), end_(bytes.size()), atEnd_(true) {}

std::optional<uint64_t> InputBytes::bytesLeft() const {
  if (!length_) return std::nullopt;
  return consumed_ < *length_ ? *length_ - consumed_ : 0;
}

bool InputBytes::hasAtLeast(size_t count) {
  if (std::optional<uint64_t> left = bytesLeft()) return *left >= count;
  if (count > buffer_.size()) buffer_.resize(count);
  return fill(count);
}

bool InputBytes::fill(size_t wanted) {
  if (end_ - begin_ >= wanted) return true;
  if (!file_) return false;  // bytes in memory: all there are
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  wanted = std::min(wanted, buffer_.size());
  while (end_ < wanted && !atEnd_) {
    // Of a file of known length, no more than it holds, so that its end
    // costs no read that finds nothing (but at least a byte, should it
    // have grown).
    size_t room = buffer_.size() - end_;
    if (consumed_ == 0 && end_ == 0) room = std::min(room, std::max(wanted, kFirstRead));
    if (length_) {
      const uint64_t read = consumed_ + (end_ - begin_);
      room = size_t(std::min<uint64_t>(room, std::max<uint64_t>(1, read < *length_ ? *length_ - read : 0)));
    }
    size_t n = std::fread(buffer_.data() + end_, 1, room, file_);
    end_ += n;
    if (n == 0) {
      atEnd_ = true;
      failed_ = std::ferror(file_) != 0;
    }
  }
  return end_ >= wanted;
}

const uint8_t* InputBytes::look(size_t count, size_t* available) {
  fill(count);
  *available = std::min(count, end_ - begin_);
  return data() + begin_;
}

int InputBytes::peek() { return fill(1) ? data()[begin_] : -1; }

int InputBytes::get() {
  if (!fill(1)) return -1;
  ++consumed_;
  return data()[begin_++];
}

size_t InputBytes::read(uint8_t* out, size_t count) {
  size_t done = std::min(count, end_ - begin_);
  if (done) std::memcpy(out, data() + begin_, done);
  begin_ += done;
  // Large reads go straight from the file.
  while (done < count && !atEnd_) {
    size_t n = std::fread(out + done, 1, count - done, file_);
    done += n;
    if (n == 0) {
      atEnd_ = true;
      failed_ = std::ferror(file_) != 0;
    }
  }
  consumed_ += done;
  return done;
}

template <typename ByteVector>
bool InputBytes::readAppending(size_t count, ByteVector* out) {
  const size_t start = out->size();
  std::optional<uint64_t> left = bytesLeft();
  if (left && *left < count) return false;
  if (left) {
    out->resize(start + count);
    return read(out->data() + start, count) == count;
  }
  size_t got = 0;
  while (got < count) {
    size_t step = std::min(count - got, std::max(kFirstGrowth, got));
    out->resize(start + got + step);
    size_t n = read(out->data() + start + got, step);
    got += n;
    if (n < step) {
      out->resize(start + got);
      return false;
    }
  }
  return true;
}

template bool InputBytes::readAppending(size_t count, std::vector<uint8_t>* out);
template bool InputBytes::readAppending(size_t count, PixelBytes* out);

}  // namespace pntg::tool
