// The tool's messages.
#include "tools/report.h"

#include <cstdio>
#include <filesystem>

#include "pntg/status.h"
#include "tools/progress.h"

namespace pntgtool {

void reportStatus(const std::string& file, const std::string& message, int32_t status) {
  // Cleared before anything is printed, so that the message does not land on a progress line still
  // on screen.
  clearProgressLine();
  const char* name = statusName(status);
  if (name) {
    std::fprintf(stderr, "pntg: %s: %s (%s)\n", file.c_str(), message.c_str(), name);
  } else {
    std::fprintf(stderr, "pntg: %s: %s (status %d)\n", file.c_str(), message.c_str(), status);
  }
}

void reportError(const std::string& file, const std::string& message) {
  clearProgressLine();
  std::fprintf(stderr, "pntg: %s: %s\n", file.c_str(), message.c_str());
}

int reportUsage(const std::string& command, const std::string& message) {
  clearProgressLine();
  std::fprintf(stderr, "pntg %s: %s\nTry 'pntg %s --help'.\n", command.c_str(), message.c_str(),
               command.c_str());
  return 2;
}

// Prints nothing on success. A status that is present, even 0, goes through reportStatus, and
// without one the message stands alone.
void Outcome::report(const std::string& file) const {
  if (ok) return;
  if (status) reportStatus(file, message, *status);
  else reportError(file, message);
}

std::string inputProblem(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // With an error_code the query reports failure without throwing, and a path that is not found
  // comes back as a status that exists() rejects.
  fs::file_status st = fs::status(path, ec);
  if (path == "-") return "";  // standard input
  if (!fs::exists(st)) return "no such file";
  if (fs::is_directory(st)) return "is a directory";
  // Only regular files are measured, so a pipe or device passes. If the size query fails, ec is
  // set and the file counts as no problem here.
  if (fs::is_regular_file(st) && fs::file_size(path, ec) == 0 && !ec) return "empty file";
  return "";
}

}  // namespace pntgtool
