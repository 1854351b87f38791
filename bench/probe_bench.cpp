// fltInfo on an in-memory file through redirected I/O: the cost of one probe
// with the registry as small as it gets, with 64 other threads holding
// contexts (every I/O call walks the registry to find the caller's context),
// and the throughput of 1 to 15 threads probing at once, all of whose calls
// take the registry's lock.
//
// Beside the curve, its ceiling: threads that take the two lock words in
// exactly a probe's pattern and do nothing else. Every hold moves the word's
// cache line to the taker's core, so s_per_hold at many threads is the cost
// of one such move on this machine. Both curves count against one thread
// probing alone (x_one_thread), so the ceiling's is the most that any probe
// holding these locks could reach.
#include <benchmark/benchmark.h>

#include <emmintrin.h>

#include <chrono>
#include <thread>
#include <vector>

#include "context/spin_lock.h"
#include "pntg/context.h"
#include "support/memory_io.h"

extern "C" int32_t PNTG_STDCALL fltInfo(InfoParams* params);

namespace {

using Clock = std::chrono::steady_clock;

// The longest probe: a bare version-0 file, one seek and six reads.
constexpr int kIoCallsPerProbe = 7;
// Lock holds a probe takes: importing the settings holds the context lock
// with one registry hold inside it, then every I/O call holds the registry.
constexpr int kHoldsPerProbe = 2 + kIoCallsPerProbe;

// One thread's probes of a file of its own.
class Prober {
 public:
  Prober() {
    std::vector<uint8_t> bytes(1000, 0);
    bytes[512] = 0xB9;  // image data at 512 that is not all zero
    files_.put("bench.mac", std::move(bytes));
    settings_ = files_.settings();
    params_ = infoParamsFor(files_.openHandle("bench.mac"), &info_, &settings_);
  }
  bool probe() {
    bool accepted = fltInfo(&params_) == SUCCESS;
    benchmark::DoNotOptimize(info_);
    return accepted;
  }

 private:
  pntg::test::MemoryFiles files_;
  HostSettings settings_{};
  FileInfo info_{};
  InfoParams params_{};
};

// A probe's lock pattern, on lock words of the same layout as the registry's.
pntg::LockWord ceilingContextLock, ceilingRegistryLock;

bool holdLikeAProbe() {
  {
    pntg::SpinGuard context(&ceilingContextLock.counter);
    pntg::SpinGuard registry(&ceilingRegistryLock.counter);
  }
  for (int i = 0; i < kIoCallsPerProbe; ++i) pntg::SpinGuard registry(&ceilingRegistryLock.counter);
  return true;
}

// Probes a second on one thread alone, the measure of both curves. Measured
// once, at first use: other threads of a run that arrive meanwhile wait for
// it asleep.
double oneThreadProbeRate() {
  static const double rate = [] {
    constexpr int kProbes = 200000;
    Prober alone;
    auto start = Clock::now();
    for (int i = 0; i < kProbes; ++i) alone.probe();
    return kProbes / std::chrono::duration<double>(Clock::now() - start).count();
  }();
  return rate;
}

// The rounds of all threads together a second and, as x_one_thread, their
// ratio to one thread probing alone; s_per_hold is the run's time over all
// its lock holds.
template <typename Step>
void threadCurve(benchmark::State& state, Step step) {
  const double oneThread = oneThreadProbeRate();
  auto start = Clock::now();
  for (auto _ : state) {
    if (!step()) {
      state.SkipWithError("probe refused the file");
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto rounds = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  // Counters are summed over the threads: this thread's share of the rate.
  state.counters["x_one_thread"] = rounds / seconds / oneThread;
  state.counters["s_per_hold"] =
      benchmark::Counter(rounds * kHoldsPerProbe, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void probeLoop(benchmark::State& state) {
  Prober prober;
  for (auto _ : state) {
    if (!prober.probe()) {
      state.SkipWithError("probe refused the file");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ProbeOneThread(benchmark::State& state) {
  regReleaseAll();
  probeLoop(state);
}
BENCHMARK(BM_ProbeOneThread);

void BM_ProbeWith64Contexts(benchmark::State& state) {
  regReleaseAll();
  ctxGet();  // this thread's entry first, so it ends up last in the list
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i) threads.emplace_back([] { ctxGet(); });
  for (auto& t : threads) t.join();  // finished threads keep their contexts
  probeLoop(state);
  state.counters["contexts"] = ctxCount();
  regReleaseAll();
}
BENCHMARK(BM_ProbeWith64Contexts);

// Every thread probes a file of its own; the curve over the thread counts
// shows what the locks cost.
void BM_ProbeThreads(benchmark::State& state) {
  Prober prober;
  threadCurve(state, [&] { return prober.probe(); });
}
BENCHMARK(BM_ProbeThreads)->DenseThreadRange(1, 15)->UseRealTime();

void BM_ProbeLockCeiling(benchmark::State& state) { threadCurve(state, holdLikeAProbe); }
BENCHMARK(BM_ProbeLockCeiling)->DenseThreadRange(1, 15)->UseRealTime();

// What one move of a cache line from one core to another costs: two threads
// hand a word to and fro, each waiting (by reading) for its turn, then
// writing. Both run the same number of turns, so neither waits at the end.
pntg::LockWord handOffWord;

void BM_CacheLineHandOff(benchmark::State& state) {
  const int32_t mine = state.thread_index();
  if (mine == 0) handOffWord.counter = 0;
  for (auto _ : state) {
    while ((__atomic_load_n(&handOffWord.counter, __ATOMIC_ACQUIRE) & 1) != mine) _mm_pause();
    __atomic_add_fetch(&handOffWord.counter, 1, __ATOMIC_SEQ_CST);
  }
  state.counters["s_per_move"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CacheLineHandOff)->Threads(2)->UseRealTime();

}  // namespace
