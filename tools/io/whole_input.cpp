#include "io/whole_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "image/image.h"

namespace pntg::tool {

WholeInput readWholeInput(const std::string& path, const std::string& target, size_t limit) {
  // Grown to the largest file the thread read, never zeroed: only bytes
  // read are looked at.
  thread_local std::vector<uint8_t, UninitializedAllocator<uint8_t>> buffer;
  WholeInput input;
  if (path == "-") return input;
  // Not blocking: a FIFO is left to its readers, which open it as they do.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return input;
  struct stat in {};
  if (::fstat(fd, &in) == 0 && S_ISREG(in.st_mode) && in.st_size > 0 && uint64_t(in.st_size) <= limit) {
    const size_t size = size_t(in.st_size);
    // A byte more than the file holds: a read that comes short is its end.
    if (buffer.size() < size + 1) buffer.resize(size + 1);
    ssize_t got;
    do {
      got = ::read(fd, buffer.data(), size + 1);
    } while (got < 0 && errno == EINTR);
    // A file that changed size since is read by its readers.
    if (got >= 0 && size_t(got) == size) input.bytes = {buffer.data(), size};
  }
  ::close(fd);
  // The same file when both names lead to the same device and file number.
  struct stat out {};
  if (!input.bytes.empty() && !target.empty() && ::stat(target.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
      in.st_ino == out.st_ino) {
    input.problem = "the output " + target + " would overwrite the input";
    input.bytes = {};
  }
  return input;
}

}  // namespace pntg::tool
