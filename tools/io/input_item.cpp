#include "io/input_item.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace pntg::tool {

std::vector<std::string> keptComponents(const std::string& path) {
  if (path == "-") return {"stdin"};
  // The components between slashes, as a path's iterator gives them, less
  // the empty ones, "." and "..".
  std::vector<std::string> parts;
  bool downward = path.empty() || path[0] != '/';
  for (size_t start = 0; start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view name(path.data() + start, end - start);
    if (name == "..") downward = false;
    if (!name.empty() && name != "." && name != "..") {
      // Only the last is kept of a path that does not go down.
      if (!downward && !parts.empty()) parts.clear();
      parts.emplace_back(name);
    }
    start = end + 1;
  }
  if (!downward && parts.size() > 1) parts.erase(parts.begin(), parts.end() - 1);
  return parts;
}

InputItem namedInput(const std::string& path) {
  InputItem item;
  item.display = path;
  item.path = path;
  item.relative = keptComponents(path);
  if (item.relative.empty()) item.relative = {"untitled"};  // "/", "..": refused later as folders
  item.named = true;
  return item;
}

ItemSource::ItemSource(const InputItem& item) {
  if (!item.path.empty() || !item.bytes) {
    path_ = item.path;
    return;
  }
  // A memory file rather than a temporary one: nothing to clean up after a
  // crash, and no file system that may be full or read-only.
  memoryFile_ = ::memfd_create("pntg-input", MFD_CLOEXEC);
  const std::vector<uint8_t>& bytes = *item.bytes;
  size_t written = 0;
  while (memoryFile_ >= 0 && written < bytes.size()) {
    const ssize_t n = ::write(memoryFile_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += size_t(n);
  }
  if (memoryFile_ < 0 || written != bytes.size()) {
    error_ = std::string("cannot hold the entry's bytes: ") + std::strerror(errno);
    return;
  }
  path_ = "/proc/self/fd/" + std::to_string(memoryFile_);
}

ItemSource::~ItemSource() {
  if (memoryFile_ >= 0) ::close(memoryFile_);
}

}  // namespace pntg::tool
