#include "io/whole_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "image/image.h"

namespace pntg::tool {

OpenFile::~OpenFile() { ::close(fd_); }

WholeInput readWholeInput(const OpenFile& file, const std::string& target, size_t limit) {
  // Grown to the largest file the thread read, never zeroed: only bytes
  // read are looked at.
  thread_local std::vector<uint8_t, UninitializedAllocator<uint8_t>> buffer;
  WholeInput input;
  if (file.size() == 0 || file.size() > limit) return input;
  const size_t size = size_t(file.size());
  // A byte more than the file holds: a read that comes short is its end.
  if (buffer.size() < size + 1) buffer.resize(size + 1);
  ssize_t got;
  do {
    got = ::pread(file.fd(), buffer.data(), size + 1, 0);
  } while (got < 0 && errno == EINTR);
  // A file that changed size since is read by its readers.
  if (got < 0 || size_t(got) != size) return input;
  // The same file when both names lead to the same device and file number.
  struct stat out {};
  if (!target.empty() && ::stat(target.c_str(), &out) == 0 && file.device() == out.st_dev &&
      file.inode() == out.st_ino) {
    input.problem = "the output " + target + " would overwrite the input";
    return input;
  }
  input.bytes = {buffer.data(), size};
  return input;
}

WholeInput readWholeInput(const std::string& path, const std::string& target, size_t limit) {
  if (path == "-") return {};
  // Not blocking: a FIFO is left to its readers, which open it as they do.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat in {};
  if (::fstat(fd, &in) != 0 || !S_ISREG(in.st_mode)) {
    ::close(fd);
    return {};
  }
  return readWholeInput(OpenFile(fd, uint64_t(in.st_size), in.st_dev, in.st_ino), target, limit);
}

}  // namespace pntg::tool
