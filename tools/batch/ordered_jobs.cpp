// A small pool of threads that share one queue of job numbers.
#include "batch/ordered_jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pntg::tool {
namespace {

// One call's share of work for the helpers lent to it: each runs `work`
// once, and the call waits until every one has.
struct Lending {
  const std::function<void()>* work = nullptr;
  std::mutex mutex;
  std::condition_variable finished;
  size_t running = 0;  // helpers lent that have not finished
};

// The threads that help the calls, kept once a call is done for the next
// one (a command's walk and then its batch, the folders of a walk), so
// that each is started once: a thread takes a tenth of a millisecond to
// start, as long as dozens of small files take to convert. They wait for
// work for as long as the tool runs, and end with it.
class Helpers {
 public:
  // Lends up to `wanted` threads to `lending`, each to run its work once:
  // waiting ones first, new ones when none waits. How many were lent.
  size_t lend(size_t wanted, Lending* lending) {
    size_t lent = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (; lent < wanted && !waiting_.empty(); ++lent) {
        Helper* helper = waiting_.back();
        waiting_.pop_back();
        helper->lending = lending;
        helper->wake.notify_one();
      }
    }
    for (; lent < wanted; ++lent) {
      auto* helper = new Helper{};
      helper->lending = lending;
      try {
        std::thread([this, helper] { serve(helper); }).detach();
      } catch (const std::system_error&) {
        delete helper;  // no thread to be had: the calling thread does more
        break;
      }
    }
    return lent;
  }

 private:
  struct Helper {
    std::condition_variable wake;
    Lending* lending = nullptr;
  };

  void serve(Helper* helper) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      helper->wake.wait(lock, [helper] { return helper->lending != nullptr; });
      Lending* lending = helper->lending;
      lock.unlock();
      (*lending->work)();
      {
        // The last touch of the lending: the call may end once it is done.
        std::lock_guard<std::mutex> done(lending->mutex);
        if (--lending->running == 0) lending->finished.notify_one();
      }
      lock.lock();
      helper->lending = nullptr;
      waiting_.push_back(helper);
    }
  }

  std::mutex mutex_;
  std::vector<Helper*> waiting_;
};

// Never destroyed: its threads may still wait when the tool ends.
Helpers& helpers() {
  static Helpers* const all = new Helpers;
  return *all;
}

}  // namespace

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
  const std::function<void()> share = work;
  Lending lending;
  lending.work = &share;
  {
    // Set before any helper can finish, so that none sees the count at 0.
    std::lock_guard<std::mutex> lock(lending.mutex);
    lending.running = helpers().lend(std::min<size_t>(threads, count) - 1, &lending);
  }
  work();
  std::unique_lock<std::mutex> lock(lending.mutex);
  lending.finished.wait(lock, [&] { return lending.running == 0; });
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
