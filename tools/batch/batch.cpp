#include "batch/batch.h"

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <unordered_set>

#include "batch/ordered_jobs.h"
#include "formats/image_read.h"
#include "io/file_names.h"
#include "macpaint/existing_output.h"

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

// Converts a file, first making the subfolder of -o DIR its output goes in
// (made only once a file is to be written there, so a run of inputs that
// fail leaves no empty folders).
Outcome convertInto(const BatchFile& file, const std::function<Outcome(const BatchFile&)>& convert) {
  const fs::path folder = fs::path(file.target).parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::is_directory(folder, ec) && !fs::create_directories(folder, ec) && ec)
    return Outcome::failed("cannot make the folder " + folder.string() + ": " + ec.message());
  return convert(file);
}

}  // namespace

bool planBatch(const std::string& folder, const std::vector<InputItem>& inputs, const std::string& extension,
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
  std::map<std::string, std::optional<std::unordered_set<std::string>>> present;  // by output folder
  std::map<std::string, size_t> firstFor;                                         // target -> input
  files->clear();
  for (const InputItem& input : inputs) {
    BatchFile file;
    file.item = input;
    fs::path target(folder);
    for (size_t i = 0; i + 1 < input.relative.size(); ++i) target /= input.relative[i];
    const std::string subfolder = target.string();
    const fs::path name = fs::path(input.relative.back()).replace_extension(extension);
    target /= name;
    file.target = target.string();
    auto listed = present.find(subfolder);
    if (listed == present.end()) listed = present.emplace(subfolder, foldedNames(subfolder, listLimit)).first;
    file.targetIsNew = listed->second && !listed->second->count(lowerCase(name.string()));
    const auto [first, isFirst] = firstFor.emplace(file.target, files->size());
    if (!input.problem.empty()) {
      file.outcome = Outcome::failed(input.problem);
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

bool largeInput(const BatchFile& file) { return imageBytes(file.item.path) > kSharedBytes; }

int runBatch(std::vector<BatchFile>* files, unsigned jobs, Progress* progress,
             const std::function<Outcome(const BatchFile&)>& convert,
             const std::function<bool(const BatchFile&)>& alone) {
  std::vector<BatchFile>& f = *files;
  int worst = 0;
  runOrderedJobs(
      f.size(), jobs,
      [&](size_t i) {
        if (!f[i].settled) f[i].outcome = guarded([&] { return convertInto(f[i], convert); });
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
