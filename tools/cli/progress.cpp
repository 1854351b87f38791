/*
 * Draws one status line on standard error for a run over one or more files. Callers report through
 * update and fileDone, which hold the object's own mutex while draw works out the bar, the count
 * and the shortened name. Only the writing takes the lock shared by the whole process, under which
 * clearProgressLine also wipes the line. A library callback feeds the same path: LibraryProgress
 * installs it, and it passes percentages on to update.
 */
#include "cli/progress.h"

#include "cli/terminal_text.h"
#include "pntg/context.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace pntg::tool {
namespace {

// The progress line on the terminal, shared by every Progress and message.
std::mutex lineMutex;
// Read and written only under lineMutex; set only by a draw on a terminal, so output into a file
// or pipe is never followed by an erase sequence.
bool lineDrawn = false;

constexpr int kBarWidth = 20;
constexpr size_t kLineWidth = 79;

}  // namespace

Progress::Progress(ProgressMode mode, size_t files) : files_(files) {
  terminal_ = isatty(STDERR_FILENO) == 1;
  shown_ = mode == ProgressMode::Always || (mode == ProgressMode::Auto && terminal_);
}

Progress::~Progress() {
  if (shown_ && terminal_) clearProgressLine();
}

void Progress::update(const std::string& file, int percent) {
  if (!shown_) return;
  std::lock_guard<std::mutex> guard(mutex_);
  draw(file, percent);
}

void Progress::fileDone(const std::string& file) {
  if (!shown_) return;
  std::lock_guard<std::mutex> guard(mutex_);
  // Counted before drawing, so the line shown already includes this file.
  ++done_;
  draw(file, 100);
}

// With 4 files, 1 done and the current one at 50, whole is 1.5 / 4 = 0.375: tenth 3, and 7 of the
// 20 bar cells. A draw from fileDone passes 100, which adds no part of its own because done_
// already holds that file.
void Progress::draw(const std::string& file, int percent) {
  percent = std::clamp(percent, 0, 100);
  // The share of the whole work: files done and the current file's part.
  const double whole =
      files_ > 1 ? (double(done_) + (percent == 100 ? 0 : percent / 100.0)) / double(files_) : percent / 100.0;
  if (!terminal_) {
    const int step = int(whole * 10);
    // lastStep_ starts at -1, so the first report is written even at 0 percent. In a batch a
    // finished file gets its line even when the tenth has not moved.
    if (step == lastStep_ && !(files_ > 1 && percent == 100)) return;
    lastStep_ = step;
  }
  const int filled = int(whole * kBarWidth);
  std::string line = "pntg: [" + std::string(size_t(filled), '#') + std::string(size_t(kBarWidth - filled), '.') + "] ";
  char count[48];
  if (files_ > 1) std::snprintf(count, sizeof count, "%zu/%zu ", done_, files_);
  else std::snprintf(count, sizeof count, "%3d%% ", percent);
  line += count;
  // Only the end of a long name: the line must fit one terminal row.
  const size_t room = kLineWidth > line.size() + 3 ? kLineWidth - line.size() - 3 : 0;
  // Escaped before it is measured, since one control byte grows to four characters. After "pntg:
  // [", the bar and "1/4 " the line holds 33 bytes, so room is 43: names up to 46 bytes stay
  // whole, longer ones become "..." and their last 43.
  const std::string name = terminalSafe(file);
  if (name.size() > room + 3) line += "..." + name.substr(name.size() - room);
  else line += name;
  std::lock_guard<std::mutex> guard(lineMutex);
  if (terminal_) {
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    lineDrawn = true;
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
}

void clearProgressLine() {
  std::lock_guard<std::mutex> guard(lineMutex);
  if (!lineDrawn) return;
  std::fputs("\r\x1b[K", stderr);
  lineDrawn = false;
}

namespace {
int32_t PNTG_CDECL showLibraryProgress(int32_t percent, void* state) {
  auto* p = static_cast<std::pair<Progress*, const std::string*>*>(state);
  p->first->update(*p->second, percent);
  return 1;
}
// One pair per thread, so resizes running side by side each report their own file. A second
// LibraryProgress on the same thread would overwrite the first one's pair.
thread_local std::pair<Progress*, const std::string*> libraryProgressState;
}  // namespace

LibraryProgress::LibraryProgress(Progress* progress, const std::string& file) : progress_(progress), file_(file) {
  if (!progress_ || !progress_->shown()) return;
  // file_ is a reference, so this stores the address of the caller's string, which must outlive
  // this object.
  libraryProgressState = {progress_, &file_};
  set_ = ctxSetStatusCallback(showLibraryProgress, &libraryProgressState) == 1;
}

LibraryProgress::~LibraryProgress() {
  if (set_) ctxSetStatusCallback(nullptr, nullptr);
}

}  // namespace pntg::tool
