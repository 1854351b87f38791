// Outputs that appear whole: unnamed files named on commit, temporary files
// renamed into place, or devices and FIFOs written in place.
#include "io/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace pntg::tool {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
// Hops through symbolic links before a target is taken for a loop.
constexpr int kMaxLinks = 40;
// The longest file name the temporary name may take; NAME_MAX on the file
// systems this runs on.
constexpr size_t kMaxNameBytes = NAME_MAX;

// ---- Temporary files removed by the signal handlers ----
//
// A fixed table the handlers read without locks: a slot's path is written
// before its flag is set and the flag cleared before the path changes, so a
// handler unlinks only whole names. Slots are claimed under a mutex.
// The table is zero bytes in the program's image (constinit): set up at run
// time it would touch each of its 72 pages at every start.
struct CleanupSlot {
  std::atomic<bool> used{false};
  char path[PATH_MAX] = {};
};
constexpr int kCleanupSlots = kMaxJobs + 8;
constinit CleanupSlot cleanupSlots[kCleanupSlots];
std::mutex claimMutex;

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

void removeTemporariesAndDie(int signal) {
  for (CleanupSlot& slot : cleanupSlots) {
    if (slot.used.load()) unlink(slot.path);
  }
  // Ends the way the signal would have ended the tool.
  struct sigaction original {};
  original.sa_handler = SIG_DFL;
  sigaction(signal, &original, nullptr);
  raise(signal);
}

// A function-local static, not std::call_once, which costs a system call
// (a futex wake) even when no other thread waits.
void installHandlersOnce() {
  static const bool installed = [] {
    for (int signal : kCleanupSignals) {
      struct sigaction current {};
      sigaction(signal, nullptr, &current);
      if (current.sa_handler == SIG_IGN) continue;  // left ignored, as the caller asked
      struct sigaction handler {};
      handler.sa_handler = removeTemporariesAndDie;
      sigemptyset(&handler.sa_mask);
      for (int other : kCleanupSignals) sigaddset(&handler.sa_mask, other);
      sigaction(signal, &handler, nullptr);
    }
    return true;
  }();
  (void)installed;
}

// A slot naming `path`, or -1 when the table is full or the path too long
// (the file is then only removed by the tool itself).
int claimCleanup(const std::string& path) {
  installHandlersOnce();
  if (path.size() >= PATH_MAX) return -1;
  std::lock_guard<std::mutex> lock(claimMutex);
  for (int i = 0; i < kCleanupSlots; ++i) {
    if (cleanupSlots[i].used.load()) continue;
    std::memcpy(cleanupSlots[i].path, path.c_str(), path.size() + 1);
    cleanupSlots[i].used.store(true);
    return i;
  }
  return -1;
}

void releaseCleanup(int slot) {
  if (slot >= 0) cleanupSlots[slot].used.store(false);
}

std::string cannotCreate(const std::string& target, int error) {
  return "cannot create " + target + ": " + std::strerror(error);
}

// The name a target stands for: symbolic links followed to the file they
// name, which may not exist yet, and what stat says of it (*st, with
// *exists false when there is nothing of that name). Empty with *error set
// on a loop or a failed look. The look at a name that is no link is the
// stat of the file itself, so a plain target costs one call.
std::string followLinks(const std::string& target, struct stat* st, bool* exists, std::string* error) {
  fs::path path(target);
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    std::error_code ec;
    if (::lstat(path.c_str(), st) != 0) {
      *exists = false;
      if (errno == ENOENT) return path.string();
      *error = cannotCreate(target, errno);
      return "";
    }
    *exists = true;
    if (!S_ISLNK(st->st_mode)) return path.string();
    fs::path link = fs::read_symlink(path, ec);
    if (ec) break;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  *error = "cannot write " + target + ": too many levels of symbolic links";
  return "";
}

// The folder a target is written in.
fs::path folderOf(const std::string& target) {
  fs::path dir = fs::path(target).parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

// Tries hidden names beside `target` with claim(name), which returns 0 when
// it took the name, EEXIST when the name is in use, else an errno that ends
// the search: the target's name when it fits, else a short one. The process
// number and a count keep the names of this process apart from those of
// others without asking the system for random numbers. The name taken, or
// "" with errno set.
template <class Claim>
std::string claimTemporaryName(const std::string& target, Claim claim) {
  static std::atomic<unsigned> serial{0};
  static const int process = static_cast<int>(getpid());
  const fs::path dir = folderOf(target);
  const std::string base = fs::path(target).filename().string();
  int result = EEXIST;
  for (int attempt = 0; attempt < 16 && result == EEXIST; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%d-%u.tmp", process, serial++);
    std::string name = "." + base + suffix;
    if (name.size() > kMaxNameBytes) name = std::string(".pntg") + suffix;
    std::string candidate = (dir / name).string();
    result = claim(candidate);
    if (result == 0) return candidate;
  }
  errno = result;
  return "";
}

// Whether an unnamed file can be given a name: linkat reaches the open file
// through /proc/self/fd. Asked once.
bool canNameUnnamed() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Whether linkat takes an open file by its descriptor alone (AT_EMPTY_PATH),
// as the system allows the process that opened it from Linux 6.10 on, and
// one with CAP_DAC_READ_SEARCH on any: a look up of a name less than
// through /proc/self/fd. Until a refusal says otherwise.
std::atomic<bool> linksByDescriptor{true};

// Gives the open unnamed file `fd` the name `name`: false with errno set.
bool linkUnnamed(int fd, const std::string& name) {
  if (linksByDescriptor.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    // A system that refuses it says ENOENT (EINVAL before Linux 2.6.39),
    // which a missing folder says too: the name through /proc tells them
    // apart.
    if (errno != ENOENT && errno != EINVAL && errno != EPERM) return false;
  }
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  linksByDescriptor.store(false, std::memory_order_relaxed);
  return true;
}

}  // namespace

std::FILE* standardOutput() {
  static char buffer[kBufferBytes];
  static const bool buffered = std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer) == 0;
  (void)buffered;
  return stdout;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& target, std::string* error) {
  discard();
  if (target == "-") return openStandardOutput(error);
  struct stat st {};
  bool exists = false;
  std::string resolved = followLinks(target, &st, &exists, error);
  if (resolved.empty()) return false;
  if (!exists) return openUnnamed(resolved) || openTemporary(resolved, 0, error);
  if (S_ISREG(st.st_mode)) return openTemporary(resolved, st.st_mode & 07777, error);
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
    // A device or FIFO is what it is: written in place, its errors reported.
    std::FILE* stream = std::fopen(resolved.c_str(), "wb");
    if (!stream) {
      *error = cannotCreate(target, errno);
      return false;
    }
    target_ = resolved;
    useStream(stream);
    return true;
  }
  *error = "cannot write " + target + ": " +
           (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file, character device or FIFO");
  return false;
}

bool OutputFile::openNew(const std::string& target, std::string* error) {
  discard();
  return openUnnamed(target) || open(target, error);
}

bool OutputFile::openUnnamed(const std::string& target) {
  if (!canNameUnnamed()) return false;
  // Not every file system has unnamed files: a named temporary then.
  const int fd = ::open(folderOf(target).c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    ::close(fd);
    return false;
  }
  target_ = target;
  unnamed_ = true;
  useStream(stream);
  return true;
}

bool OutputFile::openTemporary(const std::string& target, mode_t keptMode, std::string* error) {
  // Beside the target, so that the rename stays on one file system; O_EXCL
  // refuses a name that is taken.
  int fd = -1;
  const std::string temporary = claimTemporaryName(target, [&](const std::string& name) {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keptMode ? keptMode : 0666);
    return fd < 0 ? errno : 0;
  });
  if (temporary.empty()) {
    *error = cannotCreate(target, errno);
    return false;
  }
  cleanupSlot_ = claimCleanup(temporary);
  temporary_ = temporary;
  // The umask does not narrow the mode of a file written over.
  if (keptMode) fchmod(fd, keptMode);
  std::FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    int saved = errno;
    ::close(fd);
    discard();
    *error = cannotCreate(target, saved);
    return false;
  }
  target_ = target;
  useStream(stream);
  return true;
}

bool OutputFile::nameUnnamed(std::string* error) {
  const int fd = fileno(stream_);
  if (linkUnnamed(fd, target_)) return true;
  if (errno == EEXIST) {
    // Something took the name while the file was written: the file replaces
    // it as a file written over does, by a temporary name and a rename.
    int slot = -1;
    const std::string temporary = claimTemporaryName(target_, [&](const std::string& name) {
      slot = claimCleanup(name);
      if (linkUnnamed(fd, name)) return 0;
      releaseCleanup(slot);
      return errno;
    });
    if (!temporary.empty()) {
      const bool renamed = std::rename(temporary.c_str(), target_.c_str()) == 0;
      const int saved = errno;
      if (!renamed) unlink(temporary.c_str());
      releaseCleanup(slot);
      if (renamed) return true;
      errno = saved;
    }
  }
  *error = "cannot write " + target_ + ": " + std::strerror(errno);
  return false;
}

std::string terminalOutputProblem(const std::string& target) {
  return target == "-" && isatty(STDOUT_FILENO) ? "standard output is a terminal: redirect it or name an output file"
                                                : "";
}

bool OutputFile::openStandardOutput(std::string* error) {
  *error = terminalOutputProblem("-");
  if (!error->empty()) return false;
  stream_ = standardOutput();
  target_.assign(1, '-');
  return true;
}

void OutputFile::useStream(std::FILE* stream) {
  stream_ = stream;
  // A buffer that holds a whole MacPaint-sized image: one write a file.
  if (!buffer_) buffer_.reset(new char[kBufferBytes]);
  std::setvbuf(stream_, buffer_.get(), _IOFBF, kBufferBytes);
}

bool OutputFile::commit(std::string* error) {
  if (!stream_) {
    *error = "no output file open";
    return false;
  }
  if (stream_ == stdout) {
    stream_ = nullptr;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      *error = std::string("cannot write to standard output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int savedErrno = errno;
  if (written && modified_ && (unnamed_ || !temporary_.empty())) {
    // A time the file system cannot keep leaves the time of writing: the
    // file itself is whole.
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(*modified_), 0}};
    (void)::futimens(fileno(stream_), times);
  }
  // An unnamed file takes its name while it is still open.
  std::string nameError;
  const bool named = written && unnamed_ && nameUnnamed(&nameError);
  written = std::fclose(stream_) == 0 && written;
  stream_ = nullptr;
  if (!written) {
    if (named) unlink(target_.c_str());
    *error = "cannot write " + target_ + ": " + std::strerror(savedErrno ? savedErrno : errno);
    discard();
    return false;
  }
  if (unnamed_) {
    unnamed_ = false;
    if (!named) *error = nameError;
    return named;
  }
  if (temporary_.empty()) return true;  // written in place
  std::error_code ec;
  fs::rename(temporary_, target_, ec);
  if (ec) {
    *error = "cannot write " + target_ + ": " + ec.message();
    discard();
    return false;
  }
  releaseCleanup(cleanupSlot_);
  cleanupSlot_ = -1;
  temporary_.clear();
  return true;
}

void OutputFile::discard() {
  if (stream_ == stdout) {
    // What went out cannot be taken back; the rest is not sent.
    stream_ = nullptr;
    return;
  }
  if (stream_) std::fclose(stream_);  // an unnamed file is gone with it
  stream_ = nullptr;
  unnamed_ = false;
  if (!temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
  }
  releaseCleanup(cleanupSlot_);
  cleanupSlot_ = -1;
  temporary_.clear();
}

}  // namespace pntg::tool
