#include "batch/input_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "batch/batch.h"
#include "batch/ordered_jobs.h"
#include "formats/image_read.h"

namespace pntg::tool {
namespace {

namespace fs = std::filesystem;

// A folder by its device and file number, so that another name of it (a
// relative path, a link) is the same folder.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};

FolderId folderId(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, true};
}

bool sameFolder(const FolderId& a, const fs::path& path) {
  if (!a.known) return false;
  const FolderId b = folderId(path.string());
  return b.known && a.device == b.device && a.inode == b.inode;
}

// A file or folder found in a walk: its path, its components below the
// operand, and why it cannot be read (a folder that cannot be listed).
struct Found {
  std::string path;
  std::vector<std::string> below;
  std::string problem;
};

void walkFolder(const fs::path& folder, const std::vector<std::string>& below, const FolderId& skip,
                std::vector<Found>* found) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    found->push_back({folder.string(), below, "cannot read the folder: " + ec.message()});
    return;
  }
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code statusError;
    const fs::file_status own = it->symlink_status(statusError);
    std::vector<std::string> path = below;
    path.push_back(it->path().filename().string());
    if (fs::is_directory(own)) {
      if (!sameFolder(skip, it->path())) walkFolder(it->path(), path, skip, found);
    } else if (fs::is_regular_file(it->status(statusError))) {
      found->push_back({it->path().string(), std::move(path), ""});
    }
  }
  if (ec) found->push_back({folder.string(), below, "cannot read the folder: " + ec.message()});
}

// Why a found file cannot be read, or "".
std::string unreadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("cannot open: ") + std::strerror(errno);
  ::close(fd);
  return "";
}

// The items of one folder operand, in the order of their paths.
std::vector<InputItem> folderInputs(const std::string& operand, const Recogniser& recogniser, const FolderId& skip) {
  std::vector<Found> found;
  walkFolder(operand, {}, skip, &found);
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
  const std::vector<std::string> base = keptComponents(operand);
  std::vector<InputItem> items(found.size());
  std::vector<char> taken(found.size());  // not vector<bool>: its bits share bytes across threads
  // Recognising reads the start of each file: files are looked at side by
  // side, as a batch converts them.
  runOrderedJobs(
      found.size(), defaultJobCount(found.size()),
      [&](size_t i) {
        InputItem& item = items[i];
        item.display = item.path = found[i].path;
        item.relative = base;
        item.relative.insert(item.relative.end(), found[i].below.begin(), found[i].below.end());
        if (item.relative.empty()) item.relative = {"untitled"};
        item.problem = found[i].problem.empty() ? unreadable(item.path) : found[i].problem;
        taken[i] = !item.problem.empty() || recogniser.takes(item);
      },
      [](size_t) { return false; }, [](size_t) {});
  std::vector<InputItem> inputs;
  for (size_t i = 0; i < items.size(); ++i)
    if (taken[i]) inputs.push_back(std::move(items[i]));
  if (inputs.empty()) {
    InputItem none = namedInput(operand);
    none.problem = std::string("no ") + recogniser.what + " in the folder";
    inputs.push_back(std::move(none));
  }
  return inputs;
}

}  // namespace

bool isFolder(const std::string& operand) {
  std::error_code ec;
  return operand != "-" && fs::is_directory(operand, ec);
}

Recogniser macPaintFiles(const Module& module) {
  return {[&module](const InputItem& item) {
            ItemSource source(item);
            FileInfo info{};
            return !source.path().empty() && probeMacPaint(module, source.path(), &info).empty();
          },
          "MacPaint file"};
}

Recogniser imageFiles() {
  return {[](const InputItem& item) {
            ItemSource source(item);
            return !source.path().empty() && imageFormatOf(source.path()) != nullptr;
          },
          "image the tool reads"};
}

Recogniser pictureFiles(const Module& module) {
  return {[images = imageFiles().takes, macPaint = macPaintFiles(module).takes](const InputItem& item) {
            return images(item) || macPaint(item);
          },
          "MacPaint file or image the tool reads"};
}

std::vector<InputItem> walkInputs(const std::vector<std::string>& operands, const Recogniser& recogniser,
                                  const std::string& skipFolder) {
  const FolderId skip = folderId(skipFolder);
  std::vector<InputItem> inputs;
  for (const std::string& operand : operands) {
    if (!isFolder(operand)) {
      inputs.push_back(namedInput(operand));
      continue;
    }
    std::vector<InputItem> found = folderInputs(operand, recogniser, skip);
    std::move(found.begin(), found.end(), std::back_inserter(inputs));
  }
  return inputs;
}

}  // namespace pntg::tool
