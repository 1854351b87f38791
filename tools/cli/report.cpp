// The tool's messages.
#include "cli/report.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <stdexcept>

#include "cli/progress.h"
#include "cli/terminal_text.h"
#include "pntg/status.h"

namespace pntg::tool {

void reportStatus(const std::string& file, const std::string& message, int32_t status) {
  reportError(file, withStatusName(message, status));
}

void reportError(const std::string& file, const std::string& message) {
  // Must come before the message, or the text would be appended to a bar still standing on the
  // row.
  clearProgressLine();
  std::fprintf(stderr, "pntg: %s: %s\n", terminalSafe(file).c_str(), terminalSafe(message).c_str());
}

int reportUsage(const std::string& command, const std::string& message) {
  clearProgressLine();
  std::fprintf(stderr, "pntg %s: %s\nTry 'pntg %s --help'.\n", command.c_str(), terminalSafe(message).c_str(),
               command.c_str());
  return 2;
}

void Outcome::report(const std::string& file) const {
  // A salvage has ok set as well, so ok alone does not mean there is nothing to say.
  if (ok && !salvaged) return;
  const std::string& about = subject.empty() ? file : subject;
  if (status) reportStatus(about, message, *status);
  else reportError(about, message);
}

namespace {

// One stat call answers all three questions, each named with the status the
// module gives the same case; *st is what it found.
std::string inputProblem(const std::string& path, struct stat* st) {
  // Returns without touching *st, so a caller must not compare its fields for "-".
  if (path == "-") return "";  // standard input
  if (::stat(path.c_str(), st) != 0) return withStatusName("no such file", ERR_FILE_OPEN);
  if (S_ISDIR(st->st_mode)) return withStatusName("is a directory", ERR_FILE_OPEN);
  // Only a regular file's size is trusted here: a pipe or device may report 0 and still deliver
  // data.
  if (S_ISREG(st->st_mode) && st->st_size == 0) return withStatusName("empty file", ERR_FILE_READ);
  return "";
}

}  // namespace

std::string inputProblem(const std::string& path) {
  struct stat st {};
  return inputProblem(path, &st);
}

std::string inputProblem(const std::string& path, const std::string& target) {
  struct stat in {
  }, out{};
  // stat follows symbolic links, and hard links share a file number, so both are caught as the
  // same file. A target that does not exist yet fails its stat and cannot clash.
  std::string problem = inputProblem(path, &in);
  // The same file when both names lead to the same device and file number.
  if (problem.empty() && path != "-" && !target.empty() && target != "-" && ::stat(target.c_str(), &out) == 0 &&
      in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
    problem = "the output " + target + " would overwrite the input";
  }
  return problem;
}

Outcome thrownOutcome() {
  try {
    // Rethrows the exception being handled so the clauses below can sort it by type; with none in
    // flight this would end the program. The two memory cases must stand before std::exception,
    // their base class.
    throw;
  } catch (const std::bad_alloc&) {
    return Outcome::failed("cannot hold the image in memory", ERR_NOMEM);
  } catch (const std::length_error&) {
    // A string or vector asked to grow past its largest possible size throws this instead of
    // bad_alloc; for the user it is the same failure.
    return Outcome::failed("cannot hold the image in memory", ERR_NOMEM);
  } catch (const std::exception& e) {
    return Outcome::failed(e.what());
  } catch (...) {
    return Outcome::failed("failed for an unknown reason");
  }
}

Outcome guarded(const std::function<Outcome()>& convert) {
  try {
    return convert();
  } catch (...) {
    // Called from within the handler because thrownOutcome needs the exception still active.
    return thrownOutcome();
  }
}

}  // namespace pntg::tool
