#include "batch/batch.h"

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>

#include "batch/ordered_jobs.h"
#include "formats/image_read.h"
#include "io/file_names.h"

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

}  // namespace

bool planBatch(const std::string& folder, const std::vector<std::string>& inputs, const std::string& extension,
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
  const std::optional<std::unordered_set<std::string>> present = foldedNames(folder, listLimit);
  std::set<std::string> targets;
  files->clear();
  for (const std::string& input : inputs) {
    BatchFile file;
    file.input = input;
    const fs::path name = input == "-" ? fs::path("stdin") : fs::path(input).filename();
    const fs::path targetName = fs::path(name).replace_extension(extension);
    file.target = (fs::path(folder) / targetName).string();
    file.targetIsNew = present && !present->count(lowerCase(targetName.string()));
    if (!targets.insert(file.target).second) {
      file.outcome = Outcome::failed("its output " + file.target + " is already written for an earlier input");
      file.settled = true;
    }
    files->push_back(std::move(file));
  }
  return true;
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

bool largeInput(const BatchFile& file) { return imageBytes(file.input) > kSharedBytes; }

int runBatch(std::vector<BatchFile>* files, unsigned jobs, Progress* progress,
             const std::function<Outcome(const BatchFile&)>& convert,
             const std::function<bool(const BatchFile&)>& alone) {
  std::vector<BatchFile>& f = *files;
  int worst = 0;
  runOrderedJobs(
      f.size(), jobs,
      [&](size_t i) {
        if (!f[i].settled) f[i].outcome = guarded([&] { return convert(f[i]); });
      },
      [&](size_t i) {
        try {
          return alone && !f[i].settled && alone(f[i]);
        } catch (...) {
          return true;  // a file that cannot even be looked at runs alone
        }
      },
      [&](size_t i) {
        f[i].outcome.report(f[i].input);
        if (progress) progress->fileDone(f[i].input);
        int status = f[i].outcome.exitStatus();
        if (status == 1 || worst == 0) worst = status;
      });
  return worst;
}

}  // namespace pntg::tool
