// Outputs written beside their target and renamed into place.
#include "tools/output_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pntgtool {

namespace fs = std::filesystem;

namespace {
constexpr size_t kBufferBytes = 64 * 1024;
}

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
  fs::path path(target);
  fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  // A hidden name beside the target, so that the rename stays on one file
  // system; "x" refuses a name that is taken, so a few tries find a free one.
  // The process number and a count keep the names of this process apart
  // from those of others without asking the system for random numbers.
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 16 && !stream_; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%d-%u", static_cast<int>(getpid()), serial++);
    std::string name = ".";
    name += path.filename().string();
    name += suffix;
    name += ".tmp";
    fs::path candidate = dir / name;
    stream_ = std::fopen(candidate.c_str(), "wbx");
    if (stream_) temporary_ = candidate.string();
    else if (errno != EEXIST) break;
  }
  if (!stream_) {
    *error = "cannot create " + target + ": " + std::strerror(errno);
    return false;
  }
  // A buffer that holds a whole MacPaint-sized image: one write a file.
  buffer_.resize(kBufferBytes);
  std::setvbuf(stream_, buffer_.data(), _IOFBF, buffer_.size());
  target_ = target;
  return true;
}

bool OutputFile::openStandardOutput(std::string* error) {
  // Image bytes on a terminal are of no use and leave it in disorder.
  if (isatty(STDOUT_FILENO)) {
    *error = "standard output is a terminal: redirect it or name an output file";
    return false;
  }
  stream_ = standardOutput();
  target_.assign(1, '-');
  return true;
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
  written = std::fclose(stream_) == 0 && written;
  stream_ = nullptr;
  if (!written) {
    *error = "cannot write " + target_ + ": " + std::strerror(savedErrno ? savedErrno : errno);
    discard();
    return false;
  }
  std::error_code ec;
  fs::rename(temporary_, target_, ec);
  if (ec) {
    *error = "cannot write " + target_ + ": " + ec.message();
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputFile::discard() {
  if (stream_ == stdout) {
    // What went out cannot be taken back; the rest is not sent.
    stream_ = nullptr;
    return;
  }
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
  }
  temporary_.clear();
}

}  // namespace pntgtool
