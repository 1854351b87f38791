#include "batch/batch.h"

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "batch/ordered_jobs.h"
#include "formats/image_read.h"
#include "io/file_names.h"
#include "macpaint/existing_output.h"
#include "pntg/status.h"

namespace pntg::tool {

namespace fs = std::filesystem;

namespace {

// The most bytes the pixels of an input converted beside others may take.
constexpr uint64_t kSharedBytes = 32u << 20;

// The processors this process may run on (its affinity mask), which may be
// fewer than the machine has.
unsigned usableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The names in `folder`, case folded, when it holds at most `limit` of them;
// none when it holds more or cannot be read. One look at the folder's list
// stands in for a look at each target: a target's name looked up while
// other threads create files in the folder waits for each of them.
std::optional<std::unordered_set<std::string>> foldedNames(const std::string& folder, size_t limit) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::unordered_set<std::string> names;
  bool whole = true;
  while (const dirent* entry = readdir(dir)) {
    if (names.size() == limit) {
      whole = false;
      break;
    }
    names.insert(lowerCase(entry->d_name));
  }
  closedir(dir);
  if (!whole) return std::nullopt;
  return names;
}

// The subfolders of -o DIR that a batch has made or found, so that each is
// looked for once.
class Folders {
 public:
  // Whether the folder is there, made now when it is not: "" when it is,
  // else why it could not be made.
  std::string make(const fs::path& folder) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (there_.count(folder.string())) return "";
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec) && !fs::create_directories(folder, ec) && ec)
      return "cannot make the folder " + folder.string() + ": " + ec.message();
    std::lock_guard<std::mutex> lock(mutex_);
    there_.insert(folder.string());
    return "";
  }

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> there_;
};

// Converts a file, first making the subfolder of -o DIR its output goes in
// (made only once a file is to be written there, so a run of inputs that
// fail leaves no empty folders).
Outcome convertInto(const BatchFile& file, Folders* folders, const std::function<Outcome(const BatchFile&)>& convert) {
  if (!file.folderIsThere) {
    const fs::path folder = fs::path(file.target).parent_path();
    if (!folder.empty()) {
      const std::string problem = folders->make(folder);
      if (!problem.empty()) return Outcome::failed(problem);
    }
  }
  return convert(file);
}

// `path` followed by `name` as std::filesystem::path's operator/= joins
// them (a separator unless `path` is empty or ends with one), for a name
// that is never absolute; without a path object's parsing of both.
void appendComponent(std::string* path, const std::string& name) {
  if (!path->empty() && path->back() != '/') *path += '/';
  *path += name;
}

// The file name `name` (no folders) with its extension replaced as
// std::filesystem::path::replace_extension replaces it: a name of one or
// two characters that starts with a dot, and one whose only dot is its
// first character, has none.
std::string withExtension(const std::string& name, const std::string& extension) {
  const size_t dot = name.rfind('.');
  const bool has = !(name.size() <= 2 && !name.empty() && name[0] == '.') && dot != std::string::npos && dot != 0;
  std::string replaced = has ? name.substr(0, dot) : name;
  if (!extension.empty() && extension[0] != '.') replaced += '.';
  return replaced += extension;
}

}  // namespace

bool planBatch(const std::string& folder, std::vector<InputItem> inputs, const std::string& extension,
               std::vector<BatchFile>* files) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    reportError(folder, "cannot make the output folder" + (ec ? ": " + ec.message() : ""));
    return false;
  }
  // A folder of many files is not read whole for a few inputs: their
  // targets are then looked at one by one, as they are written.
  const size_t listLimit = 256 + 4 * inputs.size();
  std::unordered_map<std::string, std::optional<std::unordered_set<std::string>>> present;  // by output folder
  std::unordered_map<std::string, size_t> firstFor;                                         // target -> input
  files->clear();
  files->reserve(inputs.size());
  for (InputItem& input : inputs) {
    BatchFile file;
    file.item = std::move(input);
    const InputItem& item = file.item;
    std::string subfolder = folder;
    for (size_t i = 0; i + 1 < item.relative.size(); ++i) appendComponent(&subfolder, item.relative[i]);
    const std::string name = withExtension(item.relative.back(), extension);
    file.target = subfolder;
    appendComponent(&file.target, name);
    auto listed = present.find(subfolder);
    if (listed == present.end()) listed = present.emplace(subfolder, foldedNames(subfolder, listLimit)).first;
    file.targetIsNew = listed->second && !listed->second->count(lowerCase(name));
    file.folderIsThere = item.relative.size() == 1 || listed->second;
    const auto [first, isFirst] = firstFor.emplace(file.target, files->size());
    if (!item.problem.empty()) {
      file.outcome = Outcome::failed(item.problem);
      file.settled = true;
    } else if (!isFirst) {
      file.outcome = Outcome::failed("its output " + file.target + " would also be the output of " +
                                     (*files)[first->second].item.display);
      file.settled = true;
    }
    files->push_back(std::move(file));
  }
  return true;
}

bool outputsReplaceable(const std::vector<BatchFile>& files, const std::string& written) {
  bool replaceable = true;
  for (const BatchFile& file : files) {
    if (file.settled || file.targetIsNew) continue;
    const std::string problem = replacedKindProblem(file.target, written, file.item.path);
    if (problem.empty()) continue;
    reportError(file.item.display, problem);
    replaceable = false;
  }
  return replaceable;
}

Outcome convertItem(const InputItem& item, const std::function<Outcome(const std::string& path)>& convert) {
  ItemSource source(item);
  if (source.path().empty()) return Outcome::failed(source.error());
  return convert(source.path());
}

WholeInput batchInput(const BatchFile& file, size_t limit) {
  const InputItem& item = file.item;
  if (item.path.empty() && item.bytes) {
    WholeInput entry;
    if (item.bytes->empty()) entry.problem = withStatusName("empty file", ERR_FILE_READ);
    entry.bytes = *item.bytes;
    return entry;
  }
  const std::string target = file.targetIsNew ? std::string() : file.target;
  return item.open ? readWholeInput(*item.open, target, limit) : readWholeInput(item.path, target, limit);
}

unsigned parseJobCount(const std::string& value) {
  char* end = nullptr;
  unsigned long n = std::strtoul(value.c_str(), &end, 10);
  if (value.empty() || *end || value[0] == '-' || n < 1 || n > kMaxJobs) return 0;
  return static_cast<unsigned>(n);
}

unsigned defaultJobCount(size_t files) {
  unsigned cores = usableProcessors();
  return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>({files, cores, kMaxDefaultJobs})));
}

bool largeInput(const BatchFile& file) {
  const InputItem& item = file.item;
  if (item.pixelBytes) return *item.pixelBytes > kSharedBytes;
  return (item.path.empty() && item.bytes ? imageBytes(*item.bytes) : imageBytes(item.path)) > kSharedBytes;
}

int runBatch(std::vector<BatchFile>* files, unsigned jobs, Progress* progress,
             const std::function<Outcome(const BatchFile&)>& convert,
             const std::function<bool(const BatchFile&)>& alone) {
  std::vector<BatchFile>& f = *files;
  int worst = 0;
  Folders folders;
  runOrderedJobs(
      f.size(), jobs,
      [&](size_t i) {
        if (!f[i].settled) f[i].outcome = guarded([&] { return convertInto(f[i], &folders, convert); });
        f[i].item.open.reset();  // closed once converted
      },
      [&](size_t i) {
        try {
          return alone && !f[i].settled && alone(f[i]);
        } catch (...) {
          return true;  // a file that cannot even be looked at runs alone
        }
      },
      [&](size_t i) {
        f[i].outcome.report(f[i].item.display);
        if (progress) progress->fileDone(f[i].item.display);
        int status = f[i].outcome.exitStatus();
        if (status == 1 || worst == 0) worst = status;
      });
  return worst;
}

}  // namespace pntg::tool
