// Running the built pntg tool as a user does, for the tool tests.
#pragma once

#include <string>

#include "support/samples.h"

namespace pntg::test {

// Whether the tests are built with the address sanitizer, whose shadow
// memory needs fixed ranges of the address space: limits of address space
// or stack do not apply under it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

struct ToolRun {
  int exit = -1;
  std::string out, err;  // standard output and standard error
};

// Runs pntg with `arguments` (a shell command line, already quoted) in the
// scratch folder.
ToolRun runPntg(const ScratchDir& dir, const std::string& arguments);
// Runs any shell command line in the scratch folder (a peer tool, a check).
ToolRun runCommand(const ScratchDir& dir, const std::string& command);

// Runs a shell command line in the scratch folder under a pseudo-terminal
// (util-linux script): what the terminal showed, standard error included,
// with "\r\n" line ends; "" when it could not run.
std::string runUnderTerminal(const ScratchDir& dir, const std::string& command);

// Writes a StuffIt archive `archive` in the scratch folder with
// tests/support/write_stuffit.py from `contents`, the JSON list of its items
// that the script describes.
ToolRun writeStuffIt(const ScratchDir& dir, const std::string& archive, const std::string& contents);

// A file name quoted for the shell.
std::string shellQuote(const std::string& s);

// Whether a program of that name is on PATH (a peer tool, for cross-checks).
bool commandExists(const std::string& name);

}  // namespace pntg::test
