// Messages of the tool, on stderr: "pntg: FILE: message (STATUS_NAME)".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pntg/status.h"

namespace pntg::tool {

// A failed module or library call on a file; the status is named when it is
// one of the system's codes.
void reportStatus(const std::string& file, const std::string& message, int32_t status);
// `message` followed by its status as every per-file failure names it:
// "no such file (ERR_FILE_OPEN)", a code without a name as "(status 0)".
inline std::string withStatusName(const std::string& message, int32_t status) {
  const char* name = statusName(status);
  return message + " (" + (name ? std::string(name) : "status " + std::to_string(status)) + ")";
}

// Any other failure on a file (no status).
void reportError(const std::string& file, const std::string& message);
// Bad usage of a command: the message and a pointer to --help. Returns 2.
int reportUsage(const std::string& command, const std::string& message);

// The exit status of a run in which a damaged file was recovered only in
// part or against the format's rules (decode --salvage), and nothing failed.
constexpr int kExitSalvaged = 3;

// How one file went: fine, or a message with the status that caused it
// (none for failures outside the library). Batches keep outcomes so that
// files converted side by side are reported in the order given.
struct Outcome {
  bool ok = true;
  std::string message;
  std::optional<int32_t> status;
  bool salvaged = false;     // ok, but the output holds only what could be recovered; message says what
  std::string subject = {};  // the file a failure is about when it is not the one reported (an output); "": that one

  static Outcome failed(std::string message) { return {false, std::move(message), std::nullopt}; }
  static Outcome failed(std::string message, int32_t status) { return {false, std::move(message), status}; }
  static Outcome failedOn(std::string file, std::string message) {
    return {false, std::move(message), std::nullopt, false, std::move(file)};
  }
  static Outcome recovered(std::string warning) { return {true, std::move(warning), std::nullopt, true}; }
  // Reports a failure or a salvage on stderr; nothing for plain success.
  void report(const std::string& file) const;
  // 0, 1 for a failure, kExitSalvaged for a salvage.
  int exitStatus() const { return !ok ? 1 : salvaged ? kExitSalvaged : 0; }
};

// Why a file cannot be read as input: "no such file", "is a directory",
// "empty file", or "" when it looks readable. Checked before the module
// sees the file, so each case gets its own message.
std::string inputProblem(const std::string& path);
// As above for an input to be converted into `target`, and "the output ...
// would overwrite the input" when target is the input by another name (the
// same file on the same device). An empty target is none to compare with:
// one known to be missing.
std::string inputProblem(const std::string& path, const std::string& target);

// What a failure thrown while a file was converted means, inside a catch
// block: memory that could not be had is ERR_NOMEM, anything else its text.
Outcome thrownOutcome();
// Runs `convert`, turning anything it throws into a failed outcome, so that
// a file that fails never stops the tool or the other files of a batch.
Outcome guarded(const std::function<Outcome()>& convert);

}  // namespace pntg::tool
