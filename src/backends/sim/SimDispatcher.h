// A service's side of the simulated service control manager: the dispatcher, the control
// handler it calls, and the status reports it is given.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "os/Os.h"

namespace Sim {

// ---- Knobs -------------------------------------------------------------------------

// Sets whether the process counts as started by the service control manager. Only then does
// the dispatcher connect, and it starts the main routine with these arguments.
void SetStartedByServiceManager(bool started, std::vector<std::string> startArgs = {});
// Sends a control request from the service control manager, delivered on the dispatcher's
// thread.
void SendControl(std::uint32_t code);
// For a test that runs a service's part itself: acts as if the dispatcher had started the
// service of that name and its main routine had registered a control handler. Returns the
// status handle that SetServiceStatus then accepts.
Os::Handle ConnectAsService(const std::string& name);

std::vector<Os::TServiceStatus> StatusReports();
std::vector<std::uint32_t> ReportedStates();
// Blocks until that state has been reported `times` times. Returns false once nothing in the
// world can happen any more without it.
bool WaitForState(std::uint32_t state, int times = 1);

// ---- State -------------------------------------------------------------------------

struct TDispatcher {
  bool StartedByServiceManager = false;
  std::vector<std::string> StartArgs;
  std::string DispatchedName;         // the dispatcher's table entry, while it runs
  Os::Handle StatusHandle = nullptr;  // the one RegisterServiceCtrlHandler gave
  Os::TControlHandler Handler = nullptr;
  std::deque<std::uint32_t> Controls;
  std::vector<Os::TServiceStatus> Reports;
  // One dispatcher call: it returns once the stopped report is in, as Windows' does.
  bool Running = false;
  bool StopReported = false;
};

}  // namespace Sim
