// The worker loop run on the calling thread, as the service thread runs it: the service
// module connected to the simulated service control manager, its service thread object on
// record with it, and ServiceInstance pointing at it, for as long as the harness lives.
// Requests reach it through ServiceController.
#pragma once

#include <cstdint>
#include <vector>

#include "backends/sim/SimWindows.h"
#include "platform/ServiceThread.h"
#include "service/MainFM.h"

class TWorkerLoopHarness {
 public:
  TWorkerLoopHarness() { ServiceInstance = &Service; }
  TWorkerLoopHarness(const TWorkerLoopHarness&) = delete;
  TWorkerLoopHarness& operator=(const TWorkerLoopHarness&) = delete;
  ~TWorkerLoopHarness() { ServiceInstance = nullptr; }

  // The service thread's whole run: start pending, running, the loop, the last look at
  // the queue.
  void Run() { Thread.Execute(); }

  TQuiventhalmorService Service;
  TServiceThread Thread{Service};

 private:
  TServiceRun FRun{Service, Sim::ConnectAsService(Service.Name), Thread};
};

// Returns when each update began, counted from t0: the times the settings key was opened.
inline std::vector<std::int64_t> UpdateTimes(std::int64_t t0) {
  std::vector<std::int64_t> times;
  for (const auto& call : Sim::Calls())
    if (call.Call == Sim::TCall::CreateKey) times.push_back(call.AtMs - t0);
  return times;
}
