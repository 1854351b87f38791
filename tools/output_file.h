// An output file that appears only when it is whole: written to a temporary
// file beside the target and renamed over it on commit. A file that is not
// committed is removed, so a failure never leaves a half-written output.
// The target "-" is standard output (refused when it is a terminal); what a
// writer sends there before a failure cannot be taken back, so writers
// there start only once the image is whole.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pntgtool {

// Standard output with a buffer that holds a whole MacPaint-sized image, so
// that an image written to a pipe goes in one write, not one every 4 KB.
std::FILE* standardOutput();

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file for `target`; false with a message in *error.
  bool open(const std::string& target, std::string* error);
  std::FILE* stream() const { return stream_; }
  // Closes the temporary file and renames it to the target; false with a
  // message in *error (the temporary file is then removed).
  bool commit(std::string* error);

 private:
  void discard();
  bool openStandardOutput(std::string* error);

  std::string target_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  std::vector<char> buffer_;  // the stream's buffer, kept until it is closed
};

}  // namespace pntgtool
