// A small pool of threads that share one queue of job numbers.
#include "batch/ordered_jobs.h"

#include <atomic>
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
  std::atomic<size_t> next{0};
  // The thread that ends a job takes every result that is then next in
  // order, so no thread sleeps waiting for another's job and none is woken
  // a job.
  std::mutex resultsMutex;
  std::vector<bool> done(count, false);
  size_t taken = 0;
  // Jobs run under a shared lock; one that must run alone takes it whole.
  std::shared_mutex running;
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      if (alone(i)) {
        std::unique_lock<std::shared_mutex> only(running);
        run(i);
      } else {
        std::shared_lock<std::shared_mutex> together(running);
        run(i);
      }
      std::lock_guard<std::mutex> lock(resultsMutex);
      done[i] = true;
      for (; taken < count && done[taken]; ++taken) finished(taken);
    }
  };
  // The calling thread is one of the workers.
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads && t < count; ++t) {
    workers.push_back(startOrRun(work));
    if (!workers.back().joinable()) break;  // the jobs ran here, all of them
  }
  work();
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
