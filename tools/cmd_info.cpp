// pntg info FILE...: describes MacPaint files through the module's probe.
// The tool opens each file itself and hands the module the handle with its
// own I/O functions.
#include <cstdio>

#include "tools/commands.h"
#include "tools/host_io.h"
#include "tools/module.h"
#include "tools/report.h"

namespace pntgtool {
namespace {

// Checks each named file with the module's probe and prints one line of facts for each one
// accepted. cmdInfo parses the arguments and loads the module, then describe opens a file, runs
// the probe on its handle and closes it again. Refusals go through probeFailure to become readable
// messages, and a single one makes the exit status 1.
CommandLine commandLine() {
  return {"info",
          {"[OPTIONS] FILE..."},
          "Tells for each FILE whether it is a MacPaint image and describes it:\n"
          "  NAME: MacPaint image, 576 x 720, 1 bit per pixel, Run Length\n"
          "Both bare MacPaint files and files behind a MacBinary header are recognised, by their content. "
          "FILE '-' is standard input.",
          {},
          "Exit status: 0 when every file is a MacPaint image, 1 when any is not or cannot be read, 2 on bad "
          "usage."};
}

// Why the probe refused a file, in words.
const char* probeFailure(int32_t status) {
  switch (status) {
    case ERR_FILE_FORMAT: return "not a MacPaint file";
    case ERR_FILE_READ: return "truncated or unreadable MacPaint file";
    case ERR_NOMEM: return "out of memory";
    default: return "cannot be examined";
  }
}

// Returns true only when the description was printed; each false return has already reported its
// reason, so the caller adds nothing.
bool describe(const Module& module, const std::string& path) {
  std::string problem = inputProblem(path);
  if (!problem.empty()) {
    reportError(path, problem);
    return false;
  }
  std::string why;
  int32_t file = hostOpenForReading(path, &why);
  if (file < 0) {
    reportError(path, "cannot open: " + why);
    return false;
  }
  // settings and info are passed by address into params, so both must stay alive until the probe
  // returns.
  HostSettings settings = hostSettings();
  FileInfo info{};
  InfoParams params = infoParamsFor(file, &info, &settings);
  int32_t status = module.info(&params);
  // Closed before the status is looked at, so a refused file does not leave its handle open.
  hostClose(file);
  if (status != SUCCESS) {
    reportStatus(path, probeFailure(status), status);
    return false;
  }
  std::printf("%s: MacPaint image, %d x %d, %d bit%s per pixel, %s\n", path.c_str(), info.width,
              info.height, info.bitsPerPixel, info.bitsPerPixel == 1 ? "" : "s", info.compression);
  return true;
}

}  // namespace

int cmdInfo(const Args& args) {
  std::vector<std::string> files;
  if (auto exit = parseCommandLine(commandLine(), args, &files)) return *exit;
  if (files.empty()) return reportUsage("info", "no files given");
  const Module* module = loadModule();
  if (!module) return 1;
  bool allGood = true;
  // describe stands left of && so that it runs even after a failure; swapped, the first bad file
  // would silence the rest.
  for (const std::string& f : files) allGood = describe(*module, f) && allGood;
  return allGood ? 0 : 1;
}

}  // namespace pntgtool
