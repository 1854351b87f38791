// Progress on standard error: one line with a bar, the file name and, in
// batches, how many files are done ("12/200").
//
// By default progress is shown only when standard error is a terminal,
// where the line is redrawn in place; --progress forces it (into a file or a
// pipe it comes as whole lines, every tenth of the work, never as "\r"
// redraws) and --quiet silences it. Messages of the tool clear the line first,
// so they never run into it.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace pntg::tool {

enum class ProgressMode { Auto, Always, Never };

class Progress {
 public:
  // `files`: how many files the work is (a count is shown from 2 on).
  Progress(ProgressMode mode, size_t files);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool shown() const { return shown_; }
  // The current file is `percent` done.
  void update(const std::string& file, int percent);
  // One more file is done.
  void fileDone(const std::string& file);

 private:
  void draw(const std::string& file, int percent);

  bool shown_ = false;
  bool terminal_ = false;
  size_t files_ = 0;
  size_t done_ = 0;
  int lastStep_ = -1;  // the last tenth written as a line (not on a terminal)
  std::mutex mutex_;
};

// While it lives, the library's progress reports on this thread (those of
// a resize) are shown on `progress` as the progress of `file`; nothing is
// shown when progress is null or not shown.
class LibraryProgress {
 public:
  LibraryProgress(Progress* progress, const std::string& file);
  ~LibraryProgress();
  LibraryProgress(const LibraryProgress&) = delete;
  LibraryProgress& operator=(const LibraryProgress&) = delete;

 private:
  Progress* progress_;
  const std::string& file_;
  bool set_ = false;
};

// Clears a progress line from the terminal, for a message to take its place.
// The next update draws it again.
void clearProgressLine();

}  // namespace pntg::tool
