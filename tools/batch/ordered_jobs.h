// Running the jobs of a batch on several threads while their results are
// taken in the order the jobs were given, as soon as each is known.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace pntg::tool {

// Calls run(i) for every i below `count` on up to `threads` threads (the
// calling thread one of them), and finished(i) in the order of i, each as
// soon as run(i) and the jobs before it have returned: one call at a time,
// on whichever thread ended the last of those jobs (what run(i) wrote is
// then visible to finished(i)). A job for which alone(i) is true runs while
// no other job runs. With one thread, everything runs on the calling one.
// The other threads are kept, waiting, for the next call: a command's walk
// and its batch start their threads once.
void runOrderedJobs(size_t count, unsigned threads, const std::function<void(size_t)>& run,
                    const std::function<bool(size_t)>& alone, const std::function<void(size_t)>& finished);

// Starts fn on a thread of its own. When the system cannot start one (no
// memory for its stack, too many threads), fn runs on the calling thread
// before this returns, and the thread returned is not joinable.
std::thread startOrRun(const std::function<void()>& fn);

// Joins a thread started by startOrRun, if it runs.
void joinIfRunning(std::thread& thread);

}  // namespace pntg::tool
