#include "batch/input_walk.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "archive/apple_single.h"
#include "archive/container_walk.h"
#include "batch/batch.h"
#include "batch/ordered_jobs.h"
#include "formats/image_read.h"
#include "io/whole_input.h"
#include "pntg/macpaint.h"

namespace pntg::tool {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMacPaintType = fourCharCode(MACPAINT_FILE_TYPE);

// Whether the Finder type an AppleDouble header gave a file is the one the
// command takes whatever the content.
bool typed(const InputItem& item, const Recogniser& recogniser) {
  return recogniser.finderType && item.mac && item.mac->type == fourCharText(recogniser.finderType);
}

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

ContainerWalk containerWalk(const Recogniser& recogniser) {
  auto eachAtOnce = [](size_t count, const std::function<void(size_t)>& job) {
    runOrderedJobs(
        count, defaultJobCount(count), job, [](size_t) { return false; }, [](size_t) {});
  };
  return {recogniser.takes, eachAtOnce, recogniser.what, recogniser.finderType, recogniser.salvage};
}

// The most bytes of an AppleDouble header that are read for its Finder
// information (the rest is a resource fork).
constexpr uintmax_t kMostAppleDoubleBytes = 16 << 20;

// The path of the file an AppleDouble header's path stands for, or "":
// "d/._P", "d/P.rsrc" and "d/__MACOSX/._P" all stand for "d/P".
std::string describedFile(const fs::path& header, const std::string& operand) {
  const std::string name = describedName(header.filename().string());
  if (name.empty()) return "";
  fs::path folder = header.parent_path();
  // __MACOSX/ mirrors the folders of the zip it came from, below the operand.
  std::vector<fs::path> below;
  for (fs::path p = folder; !p.empty() && p != fs::path(operand) && p != p.parent_path(); p = p.parent_path()) {
    if (p.filename() == kMacOSXFolder) {
      fs::path mirrored = p.parent_path();
      for (auto it = below.rbegin(); it != below.rend(); ++it) mirrored /= *it;
      folder = mirrored;
      break;
    }
    below.push_back(p.filename());
  }
  return (folder / name).string();
}

// Joins each AppleDouble header of `found` to the file it describes, as
// the Finder facts of that file's item; the headers that are joined leave
// the list.
void joinAppleDouble(const std::string& operand, std::vector<Found>* found,
                     std::map<std::string, MacFileFacts>* facts) {
  std::map<std::string, size_t> byPath;
  for (size_t i = 0; i < found->size(); ++i) byPath[(*found)[i].path] = i;
  std::vector<bool> joined(found->size());
  for (size_t i = 0; i < found->size(); ++i) {
    const std::string described = describedFile((*found)[i].path, operand);
    if (described.empty() || !byPath.count(described)) continue;
    std::error_code ec;
    const uintmax_t size = fs::file_size((*found)[i].path, ec);
    if (ec || size > kMostAppleDoubleBytes) continue;
    std::vector<uint8_t> bytes(size);
    std::FILE* f = std::fopen((*found)[i].path.c_str(), "rb");
    if (!f) continue;
    const bool read = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    ContainerEntry entry;
    if (!read || !isAppleDouble(bytes) || !readAppleDoubleInfo(bytes, &entry)) continue;
    (*facts)[described] = macFileFacts(entry);
    joined[i] = true;
  }
  size_t i = 0;
  std::erase_if(*found, [&](const Found&) { return joined[i++]; });
}

// Why a found file cannot be read, or "".
std::string unreadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return withStatusName(std::string("cannot open: ") + std::strerror(errno), ERR_FILE_OPEN);
  ::close(fd);
  return "";
}

// The items of one folder operand, in the order of their paths.
std::vector<InputItem> folderInputs(const std::string& operand, const Recogniser& recogniser, const FolderId& skip) {
  std::vector<Found> found;
  walkFolder(operand, {}, skip, &found);
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
  std::map<std::string, MacFileFacts> facts;
  joinAppleDouble(operand, &found, &facts);
  const std::vector<std::string> base = keptComponents(operand);
  // The inputs each found file gives: itself, or a container's entries.
  std::vector<std::vector<InputItem>> given(found.size());
  // Recognising reads the start of each file: files are looked at side by
  // side, as a batch converts them.
  runOrderedJobs(
      found.size(), defaultJobCount(found.size()),
      [&](size_t i) {
        InputItem item;
        item.display = item.path = found[i].path;
        item.relative = base;
        item.relative.insert(item.relative.end(), found[i].below.begin(), found[i].below.end());
        if (item.relative.empty()) item.relative = {"untitled"};
        if (auto f = facts.find(item.path); f != facts.end()) item.mac = f->second;
        item.problem = found[i].problem.empty() ? unreadable(item.path) : found[i].problem;
        const ContainerReader* container = item.problem.empty() ? containerAt(item.path) : nullptr;
        if (container) {
          containerInputs(item, *container, "", containerWalk(recogniser), &given[i]);
        } else if (!item.problem.empty() || recogniser.takes(item) || typed(item, recogniser)) {
          given[i].push_back(std::move(item));
        }
      },
      [](size_t) { return false; }, [](size_t) {});
  std::vector<InputItem> inputs;
  for (auto& items : given) std::move(items.begin(), items.end(), std::back_inserter(inputs));
  if (inputs.empty()) {
    InputItem none = namedInput(operand);
    none.problem = std::string("no ") + recogniser.what + " in the folder";
    inputs.push_back(std::move(none));
  }
  return inputs;
}

// Fewer operands than this are looked at one after the other: a thread
// costs more than the looks.
constexpr size_t kOperandsSideBySide = 4;

// What a look at an operand named on the command line found: a folder, or
// a file (its item, made beside the look) with the container it holds
// (null: none) and, when asked, its pixel bytes. Not opened: missing, not
// to be read, or an entry of a container (CONTAINER:Folder:Name); it is
// then looked at by name.
struct NamedLook {
  bool opened = false;
  bool folder = false;
  const ContainerReader* container = nullptr;
  InputItem item;
};

// How many files a walk keeps open (Recogniser::keepsFilesOpen): half of
// what the process may open, and no more than a few thousand.
size_t filesKeptOpen() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return std::min<size_t>(limit.rlim_cur / 2, 4096);
}

// Opens the operand once: what it is, the container it holds, and with
// `sizes` the bytes its pixels take (imageBytes of its first bytes, which
// hold the header of every format but a netpbm one with long comments:
// unset when they do not tell). A file that is no container stays open
// (InputItem::open) while `keep` counts down from a number above 0.
NamedLook lookAtNamed(const std::string& operand, bool sizes, std::atomic<ptrdiff_t>* keep) {
  NamedLook look;
  const int fd = ::open(operand.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return look;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    look.opened = true;
    look.folder = S_ISDIR(st.st_mode);
    if (!look.folder) look.item = namedInput(operand);
    uint8_t head[kRecogniseBytes];
    const ssize_t got = S_ISREG(st.st_mode) ? ::pread(fd, head, sizeof head, 0) : -1;
    if (got > 0) {
      const std::span<const uint8_t> start(head, size_t(got));
      look.container = recogniseContainer(start, uint64_t(st.st_size));
      if (sizes && !look.container) {
        const uint64_t pixels = imageBytes(start);
        if (pixels > 0 || uint64_t(got) >= uint64_t(st.st_size)) look.item.pixelBytes = pixels;
      }
      if (!look.container && keep->fetch_sub(1) > 0) {
        look.item.open = std::make_shared<const OpenFile>(fd, uint64_t(st.st_size), st.st_dev, st.st_ino);
        return look;
      }
    }
  }
  ::close(fd);
  return look;
}

}  // namespace

bool isFolder(const std::string& operand) {
  std::error_code ec;
  return operand != "-" && fs::is_directory(operand, ec);
}

bool isContainer(const std::string& operand) {
  return operand != "-" && (containerAt(operand) || splitContainerOperand(operand));
}

const char kContainersHelp[] =
    "Containers are walked like folders: BinHex, AppleSingle, StuffIt, zip and tar (gzip, bzip2, xz), "
    "MacBinary around them, and disk images of MFS and HFS volumes, found by their content, and containers "
    "inside them; MacPaint files in them are found by their Finder type PNTG or "
    "their content. One entry or folder of a container is named CONTAINER:Folder:Name, with the Macintosh's "
    "separator, as messages and info print it.";

Recogniser macPaintFiles(const Module& module) {
  return {[&module](const InputItem& item) {
            ItemSource source(item);
            FileInfo info{};
            return !source.path().empty() && probeMacPaint(module, source.path(), &info).empty();
          },
          "MacPaint file", kMacPaintType};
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
          "MacPaint file or image the tool reads", kMacPaintType};
}

std::vector<InputItem> walkInputs(const std::vector<std::string>& operands, const Recogniser& recogniser,
                                  const std::string& skipFolder) {
  const FolderId skip = folderId(skipFolder);
  // Named operands are looked at side by side, as a folder's files are.
  std::vector<NamedLook> looks(operands.size());
  std::atomic<ptrdiff_t> keep{recogniser.keepsFilesOpen ? ptrdiff_t(filesKeptOpen()) : 0};
  runOrderedJobs(
      operands.size(), operands.size() < kOperandsSideBySide ? 1 : defaultJobCount(operands.size()),
      [&](size_t i) {
        if (operands[i] != "-") looks[i] = lookAtNamed(operands[i], recogniser.sizesImages, &keep);
      },
      [](size_t) { return false; }, [](size_t) {});
  std::vector<InputItem> inputs;
  for (size_t i = 0; i < operands.size(); ++i) {
    const std::string& operand = operands[i];
    NamedLook& look = looks[i];
    if (look.opened && !look.folder) {
      if (look.container) containerInputs(look.item, *look.container, "", containerWalk(recogniser), &inputs);
      else inputs.push_back(std::move(look.item));
      continue;
    }
    // Looked at by name: missing, not to be opened, or an entry of a
    // container.
    if (!look.opened && !isFolder(operand)) {
      const std::optional<ContainerOperand> entry = splitContainerOperand(operand);
      const ContainerReader* container = entry ? entry->reader : operand == "-" ? nullptr : containerAt(operand);
      if (container)
        containerInputs(namedInput(entry ? entry->file : operand), *container, entry ? entry->inner : "",
                        containerWalk(recogniser), &inputs);
      else inputs.push_back(namedInput(operand));
      continue;
    }
    std::vector<InputItem> found = folderInputs(operand, recogniser, skip);
    std::move(found.begin(), found.end(), std::back_inserter(inputs));
  }
  return inputs;
}

}  // namespace pntg::tool
