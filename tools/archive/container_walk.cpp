// The inputs a container holds (container_walk.h).
#include "archive/container_walk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/mac_roman.h"
#include "cli/report.h"

namespace pntg::tool {

namespace {

// A regular file's bytes, mapped read-only.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      error_ = fd < 0 ? std::string("cannot open: ") + std::strerror(errno) : "not a regular file";
    } else if (uint64_t(st.st_size) > SIZE_MAX / 2) {
      error_ = "too large to read here (" + std::to_string(uint64_t(st.st_size) >> 20) + " MB)";
    } else if (st.st_size > 0) {
      void* at = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (at == MAP_FAILED) error_ = std::string("cannot map: ") + std::strerror(errno);
      else bytes_ = {static_cast<const uint8_t*>(at), size_t(st.st_size)};
    }
    if (fd >= 0) ::close(fd);
  }
  ~MappedFile() {
    if (!bytes_.empty()) ::munmap(const_cast<uint8_t*>(bytes_.data()), bytes_.size());
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::span<const uint8_t> bytes() const { return bytes_; }
  const std::string& error() const { return error_; }

 private:
  std::span<const uint8_t> bytes_;
  std::string error_;
};

// A component of an output path: never empty, ".", "..", nor holding '/'.
std::string safeComponent(std::string name) {
  for (char& c : name)
    if (c == '/') c = ':';
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  return name;
}

// `name` without its last extension ("picture.mac.gz" -> "picture.mac").
std::string withoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

constexpr size_t kMostPendingBytes = 32 << 20;

// Where the walk stands: the container being read and how deep.
struct Level {
  std::string display;                // "disk.dsk", "a.zip:b.hqx"
  std::vector<std::string> relative;  // its output components
  std::vector<std::string> inner;     // the inner path of the container from the outermost one
  int depth = 1;
};

class Walker {
 public:
  Walker(const InputItem& file, const std::string& inner, const ContainerWalk& walk, std::vector<InputItem>* inputs)
      : file_(file), inner_(inner), walk_(walk), inputs_(inputs) {}

  void read(std::span<const uint8_t> bytes, const ContainerReader& reader, const Level& level) {
    ContainerVisit visit;
    visit.budget = &budget_;
    visit.salvage = walk_.salvage;
    visit.entry = [&](const ContainerEntry& entry) { return found(entry, level); };
    visit.skipped = [&](const ContainerEntry& entry, const std::string& why) { passedOver(entry, level, why); };
    std::string error;
    if (!reader.read(bytes, visit, &error)) fail(level, error);
  }

  bool anyTaken() const { return taken_; }
  // Keeps the entries waiting to be recognised that the command takes.
  void recognisePending() {
    std::vector<char> taken(pending_.size());
    walk_.eachAtOnce(pending_.size(), [&](size_t i) { taken[i] = walk_.takes(pending_[i]); });
    for (size_t i = 0; i < pending_.size(); ++i) {
      if (!taken[i]) continue;
      taken_ = true;
      inputs_->push_back(std::move(pending_[i]));
    }
    pending_.clear();
    pendingBytes_ = 0;
  }

 private:
  // The entry's components from the outermost container, decoded.
  std::vector<std::string> components(const ContainerEntry& entry, const Level& level) const {
    std::vector<std::string> parts = level.inner;
    for (const std::string& folder : entry.folders) parts.push_back(decoded(entry, folder));
    std::string name = decoded(entry, entry.name);
    if (name.empty()) name = withoutExtension(level.relative.empty() ? "untitled" : level.relative.back());
    parts.push_back(name);
    return parts;
  }
  static std::string decoded(const ContainerEntry& entry, const std::string& name) {
    return entry.macRoman ? macRomanToUtf8(name) : name;
  }

  // Whether the entry at `path` is wanted: with *under set when it is the
  // inner path asked for or lies in that folder (or nothing was asked
  // for), without it when it may be a container that holds what was.
  bool wanted(const std::string& path, bool* under) const {
    *under = inner_.empty() || path == inner_ || path.compare(0, inner_.size() + 1, inner_ + ":") == 0;
    return *under || inner_.compare(0, path.size() + 1, path + ":") == 0;
  }

  InputItem itemOf(const std::vector<std::string>& parts, const Level& level) const {
    InputItem item;
    const size_t own = parts.size() - level.inner.size();
    item.display = level.display + kEntrySeparator + joinEntryPath({parts.end() - own, parts.end()});
    item.relative = level.relative;
    for (size_t i = level.inner.size(); i < parts.size(); ++i) item.relative.push_back(safeComponent(parts[i]));
    item.container = file_.display;
    item.entry = joinEntryPath(parts);
    return item;
  }

  bool found(const ContainerEntry& entry, const Level& level) {
    const std::vector<std::string> parts = components(entry, level);
    const std::string path = joinEntryPath(parts);
    bool under = false;
    if (!wanted(path, &under)) return true;
    if (const ContainerReader* nested = recogniseContainer(entry.data, entry.data.size())) {
      InputItem item = itemOf(parts, level);
      if (level.depth >= kMaxContainerDepth) {
        item.problem = "containers nested more than " + std::to_string(kMaxContainerDepth) + " deep";
        inputs_->push_back(std::move(item));
        return true;
      }
      read(entry.data, *nested, {item.display, item.relative, parts, level.depth + 1});
      return true;
    }
    if (!under) return true;
    InputItem item = itemOf(parts, level);
    item.mac = macFileFacts(entry);
    item.bytes = std::make_shared<const std::vector<uint8_t>>(entry.data.begin(), entry.data.end());
    if (!entry.damage.empty()) Outcome::recovered(entry.damage + "; read as it is (--salvage)").report(item.display);
    if (walk_.finderType && entry.type == walk_.finderType) {
      taken_ = true;
      inputs_->push_back(std::move(item));
      return true;
    }
    pendingBytes_ += item.bytes->size();
    pending_.push_back(std::move(item));
    if (pendingBytes_ >= kMostPendingBytes) recognisePending();
    return true;
  }

  // An entry that cannot be given out: a failure when it is of the type the
  // command takes (or of no known type), else a warning.
  void passedOver(const ContainerEntry& entry, const Level& level, const std::string& why) {
    bool under = false;
    const std::vector<std::string> parts = components(entry, level);
    if (!wanted(joinEntryPath(parts), &under) || !under) return;
    InputItem item = itemOf(parts, level);
    if (walk_.finderType && (entry.type == walk_.finderType || entry.type == 0)) {
      item.problem = why;
      taken_ = true;
      inputs_->push_back(std::move(item));
    } else {
      Outcome::recovered("passed over: " + why).report(item.display);
    }
  }

  void fail(const Level& level, const std::string& error) {
    InputItem item;
    item.display = level.display;
    item.relative = level.relative;
    item.container = file_.display;
    item.entry = joinEntryPath(level.inner);
    item.problem = error;
    taken_ = true;
    inputs_->push_back(std::move(item));
  }

  const InputItem& file_;
  const std::string& inner_;
  const ContainerWalk& walk_;
  std::vector<InputItem>* inputs_;
  ContainerBudget budget_;
  bool taken_ = false;
  // Entries are recognised side by side, some at a time: those read since
  // the last time, up to kMostPendingBytes of them.
  std::vector<InputItem> pending_;
  size_t pendingBytes_ = 0;
};

}  // namespace

std::string fourCharText(uint32_t code) {
  std::string text;
  if (code)
    for (int shift = 24; shift >= 0; shift -= 8) text += char(code >> shift & 0xff);
  return text;
}

MacFileFacts macFileFacts(const ContainerEntry& entry) {
  return {entry.name, fourCharText(entry.type), fourCharText(entry.creator), entry.created, entry.modified};
}

const ContainerReader* containerAt(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  uint8_t head[kRecogniseBytes];
  ssize_t got = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  return got > 0 ? recogniseContainer({head, size_t(got)}, uint64_t(st.st_size)) : nullptr;
}

std::optional<ContainerOperand> splitContainerOperand(const std::string& operand) {
  struct stat st {};
  if (::stat(operand.c_str(), &st) == 0) return std::nullopt;
  for (size_t colon = operand.rfind(kEntrySeparator); colon != std::string::npos && colon > 0;
       colon = operand.rfind(kEntrySeparator, colon - 1)) {
    const std::string file = operand.substr(0, colon);
    if (const ContainerReader* reader = containerAt(file))
      return ContainerOperand{file, operand.substr(colon + 1), reader};
  }
  return std::nullopt;
}

void containerInputs(const InputItem& file, const ContainerReader& reader, const std::string& inner,
                     const ContainerWalk& walk, std::vector<InputItem>* inputs) {
  const MappedFile mapped(file.path);
  Walker walker(file, inner, walk, inputs);
  if (!mapped.error().empty()) {
    InputItem failed = file;
    failed.problem = mapped.error();
    inputs->push_back(std::move(failed));
    return;
  }
  const size_t first = inputs->size();
  walker.read(mapped.bytes(), reader, {file.display, file.relative, {}, 1});
  walker.recognisePending();
  // In the order of their inner paths, as a folder's files are, whatever
  // order the container keeps.
  std::stable_sort(inputs->begin() + first, inputs->end(),
                   [](const InputItem& a, const InputItem& b) { return a.entry < b.entry; });
  if (!walker.anyTaken() && file.named) {
    InputItem none = file;
    none.problem =
        (inner.empty() ? "no " + std::string(walk.what) : "no entry " + inner) + " in this " + std::string(reader.name);
    inputs->push_back(std::move(none));
  }
}

}  // namespace pntg::tool
