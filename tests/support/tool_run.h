// Running the built pntg tool as a user does, for the tool tests.
#pragma once

#include <string>

#include "support/samples.h"

namespace pntg::test {

struct ToolRun {
  int exit = -1;
  std::string out, err;  // standard output and standard error
};

// Runs pntg with `arguments` (a shell command line, already quoted) in the
// scratch folder.
ToolRun runPntg(const ScratchDir& dir, const std::string& arguments);
// Runs any shell command line in the scratch folder (a peer tool, a check).
ToolRun runCommand(const ScratchDir& dir, const std::string& command);

// A file name quoted for the shell.
std::string shellQuote(const std::string& s);

// Whether a program of that name is on PATH (a peer tool, for cross-checks).
bool commandExists(const std::string& name);

}  // namespace pntg::test
