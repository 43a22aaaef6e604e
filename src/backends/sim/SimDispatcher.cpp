// A service's side of the service control manager: the dispatcher, the control handler
// and the status reports.
#include "backends/sim/SimWorld.h"

namespace Sim {

void SetStartedByServiceManager(bool started, std::vector<std::string> startArgs) {
  TLockedWorld w;
  w->Dispatcher.StartedByServiceManager = started;
  w->Dispatcher.StartArgs = std::move(startArgs);
}

void SendControl(std::uint32_t code) {
  TLockedWorld w;
  w->Dispatcher.Controls.push_back(code);
  w->Changed.notify_all();
}

Os::Handle ConnectAsService(const std::string& name) {
  TLockedWorld w;
  w->Dispatcher.DispatchedName = name;
  w->Dispatcher.StatusHandle = NewHandle(*w);
  return w->Dispatcher.StatusHandle;
}

std::vector<Os::TServiceStatus> StatusReports() { return TLockedWorld()->Dispatcher.Reports; }

std::vector<std::uint32_t> ReportedStates() {
  std::vector<std::uint32_t> states;
  for (const auto& report : StatusReports()) states.push_back(report.CurrentState);
  return states;
}

bool WaitForState(std::uint32_t state, int times) {
  TLockedWorld w;
  const auto& reports = w->Dispatcher.Reports;
  return w.WaitUnlessStuck([&] {
    int seen = 0;
    for (const auto& report : reports)
      if (report.CurrentState == state) ++seen;
    return seen >= times;
  });
}

namespace {

// This thread is the dispatcher's: it hands each control to the handler until the service
// has reported itself stopped, and then returns at once, as Windows' does, whatever the
// main routine still has to do. A main routine that returns without a stopped report ends
// the call too, so a test cannot hang on it.
void DispatchControls(TLockedWorld& w, const TSimThread& main) {
  TDispatcher& d = w->Dispatcher;
  for (;;) {
    const bool woken = WaitUntil(
        w, [&] { return main.Finished || d.StopReported || (!d.Controls.empty() && d.Handler); });
    if (!woken || d.StopReported || main.Finished) return;
    const std::uint32_t code = d.Controls.front();
    d.Controls.pop_front();
    const Os::TControlHandler handler = d.Handler;
    w.Unlocked([&] { handler(code); });
  }
}

}  // namespace

}  // namespace Sim

bool Os::StartServiceCtrlDispatcher(const std::string& name, TServiceMain main) {
  std::unique_ptr<Sim::TSimThread> ended;  // the main routine's, joined without the lock
  {
    Sim::TLockedWorld w;
    Sim::TDispatcher& d = w->Dispatcher;
    if (Sim::RecordAndTakeFailure(*w, Sim::TCall::StartServiceCtrlDispatcher, name)) return false;
    if (!d.StartedByServiceManager) {
      Sim::SetLastError(Win::ErrorFailedServiceControllerConnect);
      return false;
    }
    d.DispatchedName = name;
    std::vector<std::string> args =
        d.StartArgs.empty() ? std::vector<std::string>{name} : d.StartArgs;
    d.Running = true;
    d.StopReported = false;
    std::uint32_t mainThreadId = 0;
    const Handle mainThread = Sim::StartThread(
        *w, [main, args] { main(args); }, mainThreadId, true);
    Sim::TSimThread* mainEntry = w->Threads.Entries[mainThread].get();
    Sim::DispatchControls(w, *mainEntry);
    d.Handler = nullptr;
    d.Running = false;
    w->Changed.notify_all();
    // A main routine still running keeps its entry and ends on its own; Reset joins it.
    if (mainEntry->Finished) {
      ended = std::move(w->Threads.Entries[mainThread]);
      w->Threads.Entries.erase(mainThread);
    }
  }
  if (ended) ended->Thread.join();
  return true;
}

Os::Handle Os::RegisterServiceCtrlHandler(const std::string& name, TControlHandler handler) {
  Sim::TLockedWorld w;
  Sim::TDispatcher& d = w->Dispatcher;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::RegisterServiceCtrlHandler, name)) return nullptr;
  // Only the service in the dispatcher's table may register, under the name it has there.
  if (d.DispatchedName.empty() || Sim::Upper(name) != Sim::Upper(d.DispatchedName)) {
    Sim::SetLastError(Win::ErrorServiceDoesNotExist);
    return nullptr;
  }
  d.Handler = handler;
  d.StatusHandle = Sim::NewHandle(*w);
  w->Changed.notify_all();
  return d.StatusHandle;
}

bool Os::SetServiceStatus(Handle statusHandle, const TServiceStatus& status) {
  Sim::TLockedWorld w;
  Sim::TDispatcher& d = w->Dispatcher;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::SetServiceStatus,
                                std::to_string(status.CurrentState)))
    return false;
  if (statusHandle == nullptr || statusHandle != d.StatusHandle) {
    Sim::SetLastError(Win::ErrorInvalidHandle);
    return false;
  }
  d.Reports.push_back(status);
  w->Changed.notify_all();
  // On Windows the dispatcher returns now, and the main thread races on while this thread
  // goes on; the simulation does the same.
  if (status.CurrentState == Win::ServiceStopped && d.Running) d.StopReported = true;
  return true;
}
