// The simulated service control manager, event log and status recorder.
#include <chrono>

#include "platform/os/WinValues.h"
#include "platform/sim/SimWorld.h"

namespace Sim {

std::vector<TEvent> Events() {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return w.Events;
}

std::size_t OpenEventSources() {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return w.EventSources.size();
}

std::vector<Os::TServiceStatus> StatusReports() {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return w.Reports;
}

std::vector<std::uint32_t> ReportedStates() {
  std::vector<std::uint32_t> states;
  for (const auto& report : StatusReports()) states.push_back(report.CurrentState);
  return states;
}

bool WaitForState(std::uint32_t state, int times, int timeoutMs) {
  TWorld& w = World();
  std::unique_lock<std::mutex> lock(w.Mutex);
  return w.Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&w, state, times] {
    int seen = 0;
    for (const auto& report : w.Reports)
      if (report.CurrentState == state) ++seen;
    return seen >= times;
  });
}

std::map<std::string, TServiceRecord> Services() {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  std::map<std::string, TServiceRecord> result;
  for (const auto& [upper, record] : w.Services) result[record.Config.Name] = record;
  return result;
}

void AddService(const Os::TServiceConfig& config) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.Services[Upper(config.Name)] = {config};
}

void SetServiceState(const std::string& name, std::uint32_t state) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.Services.at(Upper(name)).State = state;
}

void SetStartedByServiceManager(bool started, std::vector<std::string> startArgs) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.StartedByServiceManager = started;
  w.StartArgs = std::move(startArgs);
}

void SendControl(std::uint32_t code) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.Controls.push_back(code);
  w.Changed.notify_all();
}

Os::Handle ConnectAsService(const std::string& name) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.DispatchedName = name;
  w.StatusHandle = NewHandle(w);
  return w.StatusHandle;
}

namespace {

bool Refused(TWorld& w, TCall call, const std::string& name) {
  Record(w, call, name);
  if (const auto failure = TakeFailure(w, call, name)) {
    SetLastError(*failure);
    return true;
  }
  return false;
}

// What the service control manager grants an interactive standard user, by default.
constexpr std::uint32_t ManagerRightsOfUser = Win::ScManagerConnect |
                                              Win::ScManagerEnumerateService |
                                              0x0010 /* query lock status */ | Win::ReadControl;
constexpr std::uint32_t ServiceRightsOfUser =
    Win::ServiceQueryConfig | Win::ServiceQueryStatus | 0x0008 /* enumerate dependents */ |
    Win::ServiceInterrogate | Win::ServiceUserDefinedControl | Win::ReadControl;

bool BeyondRights(const TWorld& w, std::uint32_t access, std::uint32_t rightsOfUser) {
  return !w.Elevated && (access & ~rightsOfUser) != 0;
}

bool HandleGrants(const TWorld& w, const Os::TServiceHandle& handle, std::uint32_t right) {
  const auto it = w.ServiceAccess.find(handle.Get());
  return it != w.ServiceAccess.end() && (it->second & right) == right;
}

// The record behind a service handle, with the last error set when there is none to use.
TServiceRecord* RecordOf(TWorld& w, const Os::TServiceHandle& service, std::uint32_t right) {
  const auto it = w.ServiceHandles.find(service.Get());
  if (it == w.ServiceHandles.end() || it->second.empty()) {
    SetLastError(Win::ErrorInvalidHandle);
    return nullptr;
  }
  if (!HandleGrants(w, service, right)) {
    SetLastError(Win::ErrorAccessDenied);
    return nullptr;
  }
  const auto found = w.Services.find(Upper(it->second));
  if (found == w.Services.end()) {
    SetLastError(Win::ErrorServiceMarkedForDelete);
    return nullptr;
  }
  return &found->second;
}

}  // namespace

}  // namespace Sim

Os::TEventSource Os::RegisterEventSource(const std::string& source) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  if (Sim::Refused(w, Sim::TCall::RegisterEventSource, source)) return {};
  const Handle handle = Sim::NewHandle(w);
  w.EventSources[handle] = source;
  return TEventSource(handle);
}

bool Os::ReportEvent(const TEventSource& source, std::uint16_t type, std::uint16_t category,
                     std::uint32_t eventId, const std::string& text) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  if (Sim::Refused(w, Sim::TCall::ReportEvent, text)) return false;
  const auto it = w.EventSources.find(source.Get());
  if (it == w.EventSources.end()) return false;
  w.Events.push_back({it->second, type, category, eventId, text});
  return true;
}

void Os::TEventSourceTraits::Close(Handle h) noexcept {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  Sim::Record(w, Sim::TCall::DeregisterEventSource, {});
  w.EventSources.erase(h);
}

Os::TServiceHandle Os::OpenSCManager(std::uint32_t access) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  if (Sim::Refused(w, Sim::TCall::OpenSCManager, {})) return {};
  w.Calls.back().Access = access;
  if (Sim::BeyondRights(w, access, Sim::ManagerRightsOfUser)) {
    Sim::SetLastError(Win::ErrorAccessDenied);
    return {};
  }
  const Handle handle = Sim::NewHandle(w);
  w.ServiceHandles[handle] = {};
  w.ServiceAccess[handle] = access;
  return TServiceHandle(handle);
}

Os::TServiceHandle Os::CreateService(const TServiceHandle& manager, const TServiceConfig& config) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  if (Sim::Refused(w, Sim::TCall::CreateService, config.Name)) return {};
  if (w.ServiceHandles.count(manager.Get()) == 0) {
    Sim::SetLastError(Win::ErrorInvalidHandle);
    return {};
  }
  if (w.Services.count(Sim::Upper(config.Name)) != 0) {
    Sim::SetLastError(Win::ErrorServiceExists);
    return {};
  }
  w.Services[Sim::Upper(config.Name)] = {config};
  const Handle handle = Sim::NewHandle(w);
  w.ServiceHandles[handle] = config.Name;
  w.ServiceAccess[handle] = config.DesiredAccess;
  return TServiceHandle(handle);
}

Os::TServiceHandle Os::OpenService(const TServiceHandle& manager, const std::string& name,
                                   std::uint32_t access) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  if (Sim::Refused(w, Sim::TCall::OpenService, name)) return {};
  w.Calls.back().Access = access;
  if (w.ServiceHandles.count(manager.Get()) == 0) {
    Sim::SetLastError(Win::ErrorInvalidHandle);
    return {};
  }
  if (!Sim::HandleGrants(w, manager, Win::ScManagerConnect)) {
    Sim::SetLastError(Win::ErrorAccessDenied);
    return {};
  }
  if (w.Services.count(Sim::Upper(name)) == 0) {
    Sim::SetLastError(Win::ErrorServiceDoesNotExist);
    return {};
  }
  if (Sim::BeyondRights(w, access, Sim::ServiceRightsOfUser)) {
    Sim::SetLastError(Win::ErrorAccessDenied);
    return {};
  }
  const Handle handle = Sim::NewHandle(w);
  w.ServiceHandles[handle] = name;
  w.ServiceAccess[handle] = access;
  return TServiceHandle(handle);
}

bool Os::DeleteService(const TServiceHandle& service) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  const auto it = w.ServiceHandles.find(service.Get());
  if (Sim::Refused(w, Sim::TCall::DeleteService, it == w.ServiceHandles.end() ? "" : it->second))
    return false;
  if (it == w.ServiceHandles.end() || w.Services.erase(Sim::Upper(it->second)) == 0) {
    Sim::SetLastError(Win::ErrorServiceMarkedForDelete);
    return false;
  }
  return true;
}

bool Os::QueryServiceStatus(const TServiceHandle& service, TServiceStatus& status) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  if (Sim::Refused(w, Sim::TCall::QueryServiceStatus, {})) return false;
  const Sim::TServiceRecord* record = Sim::RecordOf(w, service, Win::ServiceQueryStatus);
  if (record == nullptr) return false;
  status = {};
  status.ServiceType = record->Config.ServiceType;
  status.CurrentState = record->State;
  return true;
}

bool Os::QueryServiceConfig(const TServiceHandle& service, TServiceConfig& config) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  if (Sim::Refused(w, Sim::TCall::QueryServiceConfig, {})) return false;
  const Sim::TServiceRecord* record = Sim::RecordOf(w, service, Win::ServiceQueryConfig);
  if (record == nullptr) return false;
  // Everything but what the call does not give back: the access asked for and the password.
  config = record->Config;
  config.DesiredAccess = 0;
  config.Password.clear();
  return true;
}

bool Os::SetServiceDescription(const TServiceHandle& service, const std::string& description) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  const auto named = w.ServiceHandles.find(service.Get());
  if (Sim::Refused(w, Sim::TCall::ChangeServiceConfig2,
                   named == w.ServiceHandles.end() ? "" : named->second))
    return false;
  Sim::TServiceRecord* record = Sim::RecordOf(w, service, Win::ServiceChangeConfig);
  if (record == nullptr) return false;
  record->Description = description;
  return true;
}

void Os::TServiceHandleTraits::Close(Handle h) noexcept {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  Sim::Record(w, Sim::TCall::CloseServiceHandle, {});
  w.ServiceHandles.erase(h);
  w.ServiceAccess.erase(h);
}

bool Os::StartServiceCtrlDispatcher(const std::string& name, TServiceMain main) {
  Sim::TWorld& w = Sim::World();
  std::unique_lock<std::mutex> lock(w.Mutex);
  if (Sim::Refused(w, Sim::TCall::StartServiceCtrlDispatcher, name)) return false;
  if (!w.StartedByServiceManager) {
    Sim::SetLastError(Win::ErrorFailedServiceControllerConnect);
    return false;
  }
  w.DispatchedName = name;
  std::vector<std::string> args =
      w.StartArgs.empty() ? std::vector<std::string>{name} : w.StartArgs;
  w.DispatcherRunning = true;
  w.StopReported = false;
  w.DispatcherReturned = false;
  std::uint32_t mainThreadId = 0;
  const Handle mainThread = Sim::StartThread(
      w, [main, args] { main(args); }, mainThreadId, true);
  Sim::TSimThread* mainEntry = w.Threads[mainThread].get();
  // This thread is the dispatcher's: it hands each control to the handler until the
  // service has reported itself stopped, and then returns at once, as Windows' does,
  // whatever the main routine still has to do. A main routine that returns without a
  // stopped report ends the call too, so a test cannot hang on it.
  for (;;) {
    Sim::WaitUntil(w, lock, [&] {
      return mainEntry->Finished || w.StopReported || (!w.Controls.empty() && w.Handler);
    });
    if (w.StopReported || mainEntry->Finished) break;
    const std::uint32_t code = w.Controls.front();
    w.Controls.pop_front();
    const TControlHandler handler = w.Handler;
    lock.unlock();
    handler(code);
    lock.lock();
  }
  w.Handler = nullptr;
  w.DispatcherRunning = false;
  w.DispatcherReturned = true;
  w.Changed.notify_all();
  // A main routine still running keeps its entry and ends on its own; Reset collects it.
  w.Threads[mainThread]->Lingering = !mainEntry->Finished;
  if (mainEntry->Finished) {
    auto entry = std::move(w.Threads[mainThread]);
    w.Threads.erase(mainThread);
    lock.unlock();
    entry->Thread.join();
  }
  return true;
}

Os::Handle Os::RegisterServiceCtrlHandler(const std::string& name, TControlHandler handler) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  if (Sim::Refused(w, Sim::TCall::RegisterServiceCtrlHandler, name)) return nullptr;
  // Only the service of the dispatcher's table, on the name it was given there.
  if (w.DispatchedName.empty() || Sim::Upper(name) != Sim::Upper(w.DispatchedName)) {
    Sim::SetLastError(Win::ErrorServiceDoesNotExist);
    return nullptr;
  }
  w.Handler = handler;
  w.StatusHandle = Sim::NewHandle(w);
  w.Changed.notify_all();
  return w.StatusHandle;
}

bool Os::SetServiceStatus(Handle statusHandle, const TServiceStatus& status) {
  Sim::TWorld& w = Sim::World();
  std::unique_lock<std::mutex> lock(w.Mutex);
  if (Sim::Refused(w, Sim::TCall::SetServiceStatus, std::to_string(status.CurrentState)))
    return false;
  if (statusHandle == nullptr || statusHandle != w.StatusHandle) {
    Sim::SetLastError(Win::ErrorInvalidHandle);
    return false;
  }
  w.Reports.push_back(status);
  w.Changed.notify_all();
  if (status.CurrentState == Win::ServiceStopped && w.DispatcherRunning) {
    w.StopReported = true;
    // On Windows the dispatcher returns now and the main thread races on while this one
    // goes on. The race is decided here the way that shows a fault: this report returns
    // only once the dispatcher's caller has returned from it and either waits for
    // something or has ended the program (a real-time bound keeps a test from hanging).
    w.Changed.wait_for(lock, std::chrono::seconds(2), [&w] {
      return w.DispatcherReturned && (w.SignalWaiters > 0 || w.ProgramEnded);
    });
  }
  return true;
}
