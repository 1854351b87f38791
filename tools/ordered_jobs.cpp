// A small pool of threads that share one queue of job numbers.
#include "ordered_jobs.h"

#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pntg::tool {

void runOrderedJobs(size_t count, unsigned threads, const std::function<void(size_t)>& run,
                    const std::function<bool(size_t)>& alone, const std::function<void(size_t)>& finished) {
  if (threads <= 1 || count <= 1) {
    // Nothing runs beside the job: it runs here, without a hand-over.
    for (size_t i = 0; i < count; ++i) {
      run(i);
      finished(i);
    }
    return;
  }
  std::mutex mutex;
  std::condition_variable doneChanged;
  std::vector<bool> done(count, false);
  size_t next = 0;
  // Jobs run under a shared lock; one that must run alone takes it whole.
  std::shared_mutex running;
  auto work = [&] {
    for (;;) {
      size_t i;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (next == count) return;
        i = next++;
      }
      if (alone(i)) {
        std::unique_lock<std::shared_mutex> only(running);
        run(i);
      } else {
        std::shared_lock<std::shared_mutex> together(running);
        run(i);
      }
      std::lock_guard<std::mutex> lock(mutex);
      done[i] = true;
      doneChanged.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads && t < count; ++t) {
    workers.push_back(startOrRun(work));
    if (!workers.back().joinable()) break;  // the jobs ran here, all of them
  }
  for (size_t i = 0; i < count; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      doneChanged.wait(lock, [&] { return done[i]; });
    }
    finished(i);
  }
  for (std::thread& w : workers) joinIfRunning(w);
}

std::thread startOrRun(const std::function<void()>& fn) {
  try {
    return std::thread(fn);
  } catch (const std::system_error&) {
    fn();
    return std::thread();
  }
}

void joinIfRunning(std::thread& thread) {
  if (thread.joinable()) thread.join();
}

}  // namespace pntg::tool
