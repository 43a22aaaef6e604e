// What the service costs on the simulated Windows: one steady update, and the passes of
// the worker loop. Figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include "FreshWorld.h"
#include "WorkerLoopHarness.h"
#include "activehours/uServiceImpl.h"
#include "os/WinValues.h"

namespace {

// The update of a steady hour: open, two reads, close, no write.
void BM_SteadyUpdate(benchmark::State& state) {
  const TFreshWorld world;
  TQuiventhalmorServiceImpl::UpdateActiveHours();
  int sinceClear = 0;
  for (auto _ : state) {
    TQuiventhalmorServiceImpl::UpdateActiveHours();
    // The call record grows with every call; keep it from growing without end.
    if (++sinceClear == 10000) {
      Sim::ClearCalls();
      sinceClear = 0;
    }
  }
}
BENCHMARK(BM_SteadyUpdate);

// A virtual minute of the loop: 600 passes and the one update among them.
void BM_LoopPasses(benchmark::State& state) {
  constexpr int PassesPerRun = 600;
  for (auto _ : state) {
    state.PauseTiming();
    const TFreshWorld world;
    TWorkerLoopHarness loop;
    int passes = 0;
    Sim::OnSleep([&passes](std::uint32_t) {
      if (++passes == PassesPerRun) ServiceController(Win::ServiceControlStop);
    });
    state.ResumeTiming();
    loop.Run();
  }
  state.SetItemsProcessed(state.iterations() * PassesPerRun);
  state.counters["passes"] = benchmark::Counter(static_cast<double>(PassesPerRun));
}
BENCHMARK(BM_LoopPasses)->Unit(benchmark::kMicrosecond);

}  // namespace
