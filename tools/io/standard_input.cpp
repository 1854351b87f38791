// Standard input kept for the readers of a run.
#include "io/standard_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace pntg::tool {
namespace {

class KeptInput {
 public:
  // Copies up to `count` bytes of standard input from `at` into `out`,
  // reading on where the kept bytes end: 0 at its end, -1 when it cannot be
  // read or when the bytes at `at` were passed on unkept.
  ssize_t read(uint64_t at, uint8_t* out, size_t count) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (at < kept_.size()) {
      const size_t n = std::min<uint64_t>(count, kept_.size() - at);
      std::memcpy(out, kept_.data() + at, n);
      return static_cast<ssize_t>(n);
    }
    if (at != consumed_) {  // read by another reader and not kept
      errno = ESPIPE;
      return -1;
    }
    if (ended_) return 0;
    ssize_t n;
    do {
      n = ::read(STDIN_FILENO, out, count);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      ended_ = n == 0;
      return n;
    }
    consumed_ += static_cast<uint64_t>(n);
    const size_t keep = std::min<size_t>(static_cast<size_t>(n), kKeptStandardInputBytes - kept_.size());
    if (at == kept_.size()) kept_.insert(kept_.end(), out, out + keep);
    return n;
  }

  // Reads ahead until `count` bytes are kept or the input ends; false when
  // the kept bytes cannot reach that far.
  bool keep(size_t count) {
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
      uint64_t at;
      {
        std::lock_guard<std::mutex> guard(mutex_);
        if (kept_.size() >= count || ended_) return true;
        if (consumed_ != kept_.size()) {  // read on by a stream, not kept
          errno = ESPIPE;
          return false;
        }
        at = kept_.size();
      }
      const size_t step = std::min(buffer.size(), count - static_cast<size_t>(at));
      ssize_t n = read(at, buffer.data(), step);
      if (n < 0) return false;
    }
  }

  // Writes the kept bytes, up to `count`, to `fd`; false when it fails.
  bool writeTo(int fd, size_t count) {
    std::lock_guard<std::mutex> guard(mutex_);
    const size_t size = std::min(count, kept_.size());
    for (size_t written = 0; written < size;) {
      const ssize_t n = ::write(fd, kept_.data() + written, size - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<uint8_t> kept_;
  uint64_t consumed_ = 0;  // bytes read of standard input
  bool ended_ = false;
};

KeptInput& keptInput() {
  static KeptInput input;
  return input;
}

std::string passedOnMessage() {
  return "standard input was read past the " + std::to_string(kKeptStandardInputBytes >> 20) +
         " MB the tool keeps of it; give the file by name";
}

// The stream's position in standard input; the cookie of fopencookie.
struct StreamCookie {
  uint64_t at = 0;
};

ssize_t readStream(void* cookie, char* buffer, size_t size) {
  auto* stream = static_cast<StreamCookie*>(cookie);
  ssize_t n = keptInput().read(stream->at, reinterpret_cast<uint8_t*>(buffer), size);
  if (n > 0) stream->at += static_cast<uint64_t>(n);
  return n;
}

int closeStream(void* cookie) {
  delete static_cast<StreamCookie*>(cookie);
  return 0;
}

}  // namespace

int openStandardInputCopy(size_t limit, std::string* error) {
  limit = std::min(limit, kKeptStandardInputBytes);
  if (!keptInput().keep(limit)) {
    *error = errno == ESPIPE ? passedOnMessage() : std::string("cannot read standard input: ") + std::strerror(errno);
    return -1;
  }
  int fd = memfd_create("standard input", MFD_CLOEXEC);
  if (fd < 0) {
    *error = std::string("cannot keep standard input: ") + std::strerror(errno);
    return -1;
  }
  if (!keptInput().writeTo(fd, limit) || ::lseek(fd, 0, SEEK_SET) != 0) {
    *error = std::string("cannot keep standard input: ") + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

std::FILE* openStandardInputStream(std::string* error) {
  auto* cookie = new StreamCookie;
  std::FILE* stream = fopencookie(cookie, "r", {readStream, nullptr, nullptr, closeStream});
  if (!stream) {
    delete cookie;
    *error = std::string("cannot read standard input: ") + std::strerror(errno);
  }
  return stream;
}

}  // namespace pntg::tool
