// An output file that appears only when it is whole. A missing target is
// written as an unnamed file in its folder (O_TMPFILE), which is given the
// target's name on commit and vanishes by itself if the tool stops first,
// even by SIGKILL; where the file system has no unnamed files, and for a
// regular file that is replaced, a temporary file beside the target is
// written and renamed over it on commit, keeping the mode of the file it
// replaces. A symbolic link is followed and its target written the same
// way; a character device or FIFO is written in place; anything else is
// refused. A file that is not committed is removed, also when the tool is
// stopped by SIGINT, SIGTERM, SIGHUP or SIGXFSZ, so a failure never leaves
// a half-written output.
// The target "-" is standard output (refused when it is a terminal); what a
// writer sends there before a failure cannot be taken back, so writers
// there start only once the image is whole.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

namespace pntg::tool {

// The most files a batch converts at once when told to (-j N), and so the
// most outputs that are being written at one time.
constexpr unsigned kMaxJobs = 64;

// Why image bytes must not go to `target`: it is "-" and standard output is
// a terminal, where they are of no use and leave it in disorder. "" when
// they may. Commands ask before any work, as a usage error.
std::string terminalOutputProblem(const std::string& target);

// Standard output with a buffer that holds a whole MacPaint-sized image, so
// that an image written to a pipe goes in one write, not one every 4 KB.
std::FILE* standardOutput();

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `target` for writing as its kind asks; false with a message in *error.
  bool open(const std::string& target, std::string* error);
  // As open, for a target the caller found missing a moment ago: an unnamed
  // file is written without a look at the name first (a file that takes the
  // name meanwhile is replaced on commit), and where the file system has no
  // unnamed files the target is opened as open does.
  bool openNew(const std::string& target, std::string* error);
  std::FILE* stream() const { return stream_; }
  // Closes the file and, for a temporary one, renames it to the target;
  // false with a message in *error (the temporary file is then removed).
  bool commit(std::string* error);

 private:
  bool openUnnamed(const std::string& target);
  bool openTemporary(const std::string& target, mode_t keptMode, std::string* error);
  bool nameUnnamed(std::string* error);
  void useStream(std::FILE* stream);
  void discard();
  bool openStandardOutput(std::string* error);

  std::string target_;     // what the written file becomes (a link's target)
  std::string temporary_;  // empty when writing in place or unnamed
  bool unnamed_ = false;   // an O_TMPFILE file, named on commit
  int cleanupSlot_ = -1;   // the temporary's place in the signal handlers' list
  std::FILE* stream_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // the stream's buffer (never zeroed), kept until it is closed
};

}  // namespace pntg::tool
