// pntg: a command-line host of the MacPaint filter module.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/report.h"
#include "cli/suggest.h"
#include "cli/terminal_text.h"
#include "formats/file_formats.h"
#include "macpaint/module.h"

namespace {

struct Command {
  const char* name;
  int (*run)(const pntg::tool::Args&);
  pntg::tool::HelpText summary;
};

// The lists of formats come from the table of formats, made when the help
// is shown.
const Command kCommands[] = {
    {"info", pntg::tool::cmdInfo, "describe MacPaint files"},
    {"decode", pntg::tool::cmdDecode, [] { return "decode MacPaint files to " + pntg::tool::writtenFormats(); }},
    {"encode", pntg::tool::cmdEncode,
     [] { return "encode images (" + pntg::tool::readableFamilies() + ") as MacPaint files"; }},
    {"dither", pntg::tool::cmdDither, "map an image to a palette of at most 256 colours, dithering"},
    {"resize", pntg::tool::cmdResize, "resize images, smoothing photos, keeping their kind"},
    {"show", pntg::tool::cmdShow, "draw MacPaint files and other images in the terminal"},
    {"patterns", pntg::tool::cmdPatterns, "draw the 38 fill patterns of a MacPaint file"},
    {"sheet", pntg::tool::cmdSheet, "a contact sheet or an HTML gallery of MacPaint files"},
};

const Command* findCommand(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

void printUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: pntg [--module PATH] COMMAND [OPTIONS] FILES\n"
               "\n"
               "Reads and writes MacPaint (PNTG) images through the pntg filter module.\n"
               "\n"
               "commands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %-8s %s\n", c.name, c.summary.str().c_str());
  std::fprintf(out,
               "\n"
               "options:\n"
               "  --module PATH  load the filter module from PATH (default: libpntg.so\n"
               "                 beside the pntg executable)\n"
               "  --help         show this help; 'pntg COMMAND --help' describes a command\n"
               "  --version      show the version of pntg\n");
}

// The buffers of one file (zlib's state, the module's file buffer, rows) are
// freed and asked for again for the next file. Left to its defaults the
// allocator maps and unmaps the larger ones and trims the heap after each
// file, a system call and page faults every time; with these it keeps them
// for the next file. Images of many megabytes still get a mapping of their
// own, returned to the system when they are freed.
void keepFileBuffers() {
  constexpr int kMapAbove = 4 << 20;
  constexpr int kTrimAbove = 32 << 20;
  mallopt(M_MMAP_THRESHOLD, kMapAbove);
  mallopt(M_TRIM_THRESHOLD, kTrimAbove);
}

// A standard stream that is closed (`>&-`) gets /dev/null opened for
// reading in its place: no file the tool opens later can become descriptor
// 1 and receive what is printed, and writes fail as on a closed descriptor,
// which the end of the run then reports.
void holdClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (held >= 0 && held != fd) ::close(held);
    }
  }
}

// What a command printed goes out before the tool exits: when standard
// output cannot take it (a full device, a closed descriptor) a run that
// went well fails; one that failed has said why already.
int flushStandardOutput(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  if (status != 0 && status != pntg::tool::kExitSalvaged) return status;
  const std::string why = errno ? std::string(": ") + std::strerror(errno) : "";
  pntg::tool::reportError("standard output", "cannot be written" + why);
  return status == 0 || status == pntg::tool::kExitSalvaged ? 1 : status;
}

int run(pntg::tool::Args args) {
  if (args.size() >= 2 && args[0] == "--module") {
    pntg::tool::setModulePath(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  } else if (!args.empty() && args[0].rfind("--module=", 0) == 0) {
    pntg::tool::setModulePath(args[0].substr(9));
    args.erase(args.begin());
  }
  if (args.empty()) {
    printUsage(stderr);
    return 2;
  }
  // "pntg help decode" is "pntg decode --help".
  if (args[0] == "help" && args.size() >= 2) args = {args[1], "--help"};
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printUsage(stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::printf("%s\n", pntg::tool::versionText().c_str());
    return 0;
  }
  if (const Command* c = findCommand(args[0])) {
    // A command handles the failures of its files; what escapes it still
    // ends the tool with a message, never an abort.
    try {
      return c->run(pntg::tool::Args(args.begin() + 1, args.end()));
    } catch (...) {
      pntg::tool::thrownOutcome().report(c->name);
      return 1;
    }
  }
  std::vector<std::string> known = {"help", "--help", "--version", "--module"};
  for (const Command& c : kCommands) known.push_back(c.name);
  std::fprintf(stderr, "pntg: unknown command '%s'%s (see pntg --help)\n", pntg::tool::terminalSafe(args[0]).c_str(),
               pntg::tool::terminalSafe(pntg::tool::didYouMean(args[0], known)).c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  keepFileBuffers();
  holdClosedStandardStreams();
  return flushStandardOutput(run(pntg::tool::Args(argv + 1, argv + argc)));
}
