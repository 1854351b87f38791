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

// One call's share of work for the helpers that join it: each runs `work`
// once, and the call waits until every one that joined has.
struct Lending {
  const std::function<void()>* work = nullptr;
  size_t wanted = 0;  // helpers it still takes (under the helpers' mutex)
  std::mutex mutex;
  std::condition_variable finished;
  size_t running = 0;  // helpers that joined and have not finished
};

// The threads that help the calls, kept once a call is done for the next
// one (a command's walk and then its batch, the folders of a walk), so
// that each is started once: a thread takes a tenth of a millisecond to
// start, as long as dozens of small files take to convert. They may be
// started ahead of the call (prepare), and one that starts while a call
// still wants helpers joins it. They wait for work for as long as the tool
// runs, and end with it.
class Helpers {
 public:
  // Starts helpers until `count` are there or starting, without waiting for
  // them: one new thread starts the others while the caller goes on.
  void prepare(size_t count) {
    size_t fresh;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const size_t there = waiting_.size() + starting_;
      fresh = count > there ? count - there : 0;
      starting_ += fresh;
    }
    if (fresh && !start([this, fresh] {
          for (size_t i = 1; i < fresh; ++i) {
            if (!start(nullptr)) {
              given_up(fresh - i);
              break;
            }
          }
        }))
      given_up(fresh);
  }

  // Has up to `wanted` helpers join `lending`: waiting ones at once, and
  // while the call runs, ones that start or finish other work; new ones are
  // started for those that no starting one will make up.
  void lend(size_t wanted, Lending* lending) {
    size_t fresh;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (; wanted > 0 && !waiting_.empty(); --wanted) {
        Helper* helper = waiting_.back();
        waiting_.pop_back();
        join(helper, lending);
        helper->wake.notify_one();
      }
      if (wanted == 0) return;
      lending->wanted = wanted;
      open_.push_back(lending);
      fresh = wanted > starting_ ? wanted - starting_ : 0;
      starting_ += fresh;
    }
    for (size_t i = 0; i < fresh; ++i) {
      if (!start(nullptr)) {  // no thread to be had: the calling thread does more
        given_up(fresh - i);
        break;
      }
    }
  }

  // Closes the lending to helpers that have not joined it (its jobs are all
  // taken) and waits until those that did have finished.
  void close(Lending* lending) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::erase(open_, lending);
    }
    std::unique_lock<std::mutex> lock(lending->mutex);
    lending->finished.wait(lock, [lending] { return lending->running == 0; });
  }

 private:
  struct Helper {
    std::condition_variable wake;
    Lending* lending = nullptr;
  };

  // Starts a thread that runs `first` (when given) and then serves as a
  // helper, counted in starting_ until it serves. False when the system
  // has no thread to give.
  bool start(std::function<void()> first) {
    try {
      std::thread([this, first = std::move(first)] {
        if (first) first();
        serve(new Helper{});
      }).detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  // Helpers counted as starting that will not start.
  void given_up(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    starting_ -= count;
  }

  // Under mutex_: the helper runs the lending's work next.
  void join(Helper* helper, Lending* lending) {
    helper->lending = lending;
    std::lock_guard<std::mutex> lock(lending->mutex);
    ++lending->running;
  }

  void serve(Helper* helper) {
    std::unique_lock<std::mutex> lock(mutex_);
    --starting_;
    for (;;) {
      if (!open_.empty()) {
        // A call that still wants helpers: joined at once.
        Lending* lending = open_.front();
        join(helper, lending);
        if (--lending->wanted == 0) open_.erase(open_.begin());
      } else {
        waiting_.push_back(helper);
        helper->wake.wait(lock, [helper] { return helper->lending != nullptr; });
      }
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
    }
  }

  std::mutex mutex_;
  std::vector<Helper*> waiting_;
  std::vector<Lending*> open_;  // calls that still want helpers, oldest first
  size_t starting_ = 0;         // helpers started that do not serve yet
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
  helpers().lend(std::min<size_t>(threads, count) - 1, &lending);
  work();
  helpers().close(&lending);
}

void prepareThreads(unsigned threads) {
  if (threads > 1) helpers().prepare(threads - 1);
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
