/*
 * Builds shell command lines, runs them with the scratch folder as working directory, and collects
 * what they print through temporary files. runPntg and writeStuffIt both go through runCommand, so
 * relative names in their arguments mean files of that folder. Each call waits for its command to
 * end.
 */
#include "support/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace pntg::test {

std::string shellQuote(const std::string& s) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so it closes them, adds an escaped
  // quote and opens them again: it's becomes 'it'\''s'.
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool commandExists(const std::string& name) {
  return std::system(("command -v " + shellQuote(name) + " >/dev/null 2>&1").c_str()) == 0;
}

ToolRun runPntg(const ScratchDir& dir, const std::string& arguments) {
  return runCommand(dir, shellQuote(PNTG_TOOL_PATH) + " " + arguments);
}

ToolRun runCommand(const ScratchDir& dir, const std::string& commandLine) {
  const std::string out = dir.file(".out"), err = dir.file(".err");
  // The braces make the redirections cover every command of the line, not just the last. As "; }"
  // is appended, the line must not itself end in ';'. Both capture files exist in the folder while
  // it runs, so a command that lists hidden files sees them.
  const std::string command = "cd " + shellQuote(dir.path().string()) + " && { " + commandLine + "; } >" +
                              shellQuote(out) + " 2>" + shellQuote(err);
  const int status = std::system(command.c_str());
  ToolRun run;
  // A shell ended by a signal is reported as 128 plus the signal's number, the way shells report
  // it: 139 for signal 11.
  run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readFileText(out);
  run.err = readFileText(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

std::string runUnderTerminal(const ScratchDir& dir, const std::string& command) {
  const std::string typescript = dir.file(".typescript");
  // With -e, script exits with the command's own status, so a command that fails also gives ""
  // below, whatever it showed.
  const std::string line = "cd " + shellQuote(dir.path().string()) + " && script -qfec " + shellQuote(command) + " " +
                           shellQuote(typescript) + " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) return "";
  std::string shown = readFileText(typescript);
  std::filesystem::remove(typescript);
  return shown;
}

ToolRun writeStuffIt(const ScratchDir& dir, const std::string& archive, const std::string& contents) {
  // The JSON goes through a file to standard input, which spares quoting it for the shell;
  // contents.json stays in the folder and is overwritten by the next call.
  writeFile(dir.file("contents.json"), std::vector<uint8_t>(contents.begin(), contents.end()));
  return runCommand(dir, "python3 " + shellQuote(std::string(PNTG_SOURCE_DIR) + "/tests/support/write_stuffit.py") +
                             " " + shellQuote(archive) + " < contents.json");
}

}  // namespace pntg::test
