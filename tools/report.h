// Messages of the tool, on stderr: "pntg: FILE: message (STATUS_NAME)".
#pragma once

#include <cstdint>
#include <string>

namespace pntgtool {

// A failed module or library call on a file; the status is named when it is
// one of the system's codes.
void reportStatus(const std::string& file, const std::string& message, int32_t status);
// Any other failure on a file (no status).
void reportError(const std::string& file, const std::string& message);
// Bad usage of a command: the message and a pointer to --help. Returns 2.
int reportUsage(const std::string& command, const std::string& message);

// Why a file cannot be read as input: "no such file", "is a directory",
// "empty file", or "" when it looks readable. Checked before the module
// sees the file, so each case gets its own message.
std::string inputProblem(const std::string& path);

}  // namespace pntgtool
