// fltInfo on an in-memory file through redirected I/O: the cost of one probe
// with the registry as small as it gets, with 64 other threads holding
// contexts (every I/O call walks the registry to find the caller's context),
// and the throughput of 1 to 15 threads probing at once, all of whose calls
// take the registry's lock.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "pntg/context.h"
#include "support/memory_io.h"

extern "C" int32_t PNTG_STDCALL fltInfo(InfoParams* params);

namespace {

void probeLoop(benchmark::State& state) {
  std::vector<uint8_t> bytes(1000, 0);
  bytes[512] = 0xB9;  // a bare version-0 file: the longest probe (six reads)
  pntg::test::MemoryFiles files;
  files.put("bench.mac", std::move(bytes));
  HostSettings settings = files.settings();
  FileInfo info{};
  InfoParams params = infoParamsFor(files.openHandle("bench.mac"), &info, &settings);
  for (auto _ : state) {
    if (fltInfo(&params) != SUCCESS) {
      state.SkipWithError("probe refused the file");
      break;
    }
    benchmark::DoNotOptimize(info);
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

// items_per_second: the probes of all threads together, each with a file of
// its own; the curve over the thread counts shows what the lock costs.
void BM_ProbeThreads(benchmark::State& state) { probeLoop(state); }
BENCHMARK(BM_ProbeThreads)->DenseThreadRange(1, 15)->UseRealTime();

}  // namespace
