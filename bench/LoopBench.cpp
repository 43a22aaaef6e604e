// What the service costs on the simulated Windows: one steady update, and the passes of
// the worker loop. Figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include "activehours/uServiceImpl.h"
#include "platform/ServiceThread.h"
#include "platform/os/WinValues.h"
#include "platform/sim/SimWindows.h"
#include "service/MainFM.h"

namespace {

void Prepare() {
  Sim::Reset();
  Sim::SetTimeZone(Sim::CentralEurope());
  Sim::SetLocal(2026, 12, 18, 9, 30);
}

// The update of a steady hour: open, two reads, close, no write.
void BM_SteadyUpdate(benchmark::State& state) {
  Prepare();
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
    Prepare();
    TQuiventhalmorService service;
    TServiceThread thread(service);
    service.SetServiceThread(&thread);
    ServiceInstance = &service;
    int passes = 0;
    Sim::OnSleep([&passes](std::uint32_t) {
      if (++passes == PassesPerRun) ServiceController(Win::ServiceControlStop);
    });
    state.ResumeTiming();
    thread.Execute();
    ServiceInstance = nullptr;
  }
  state.SetItemsProcessed(state.iterations() * PassesPerRun);
  state.counters["passes"] = benchmark::Counter(static_cast<double>(PassesPerRun));
}
BENCHMARK(BM_LoopPasses)->Unit(benchmark::kMicrosecond);

}  // namespace
