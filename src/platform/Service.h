// TService: one service of the process, with its settings, its state as the service
// control manager sees it, its event-log writer and, for one run, its service thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "constants/EventIds.h"
#include "os/Os.h"
#include "os/WinValues.h"
#include "platform/EventLogger.h"

class TServiceThread;

class TService {
 public:
  using TServiceEvent = std::function<void(TService& sender)>;

  TService() = default;
  TService(const TService&) = delete;
  TService& operator=(const TService&) = delete;
  virtual ~TService() = default;

  // The settings, with their defaults; a module's constructor sets its own.
  std::string Name;
  std::string DisplayName;
  std::string Description;  // what the Services console shows; none when empty
  std::string ServiceStartName;
  std::string Password;
  std::uint32_t ServiceType = Win::ServiceWin32OwnProcess;
  std::uint32_t StartType = Win::ServiceAutoStart;
  std::uint32_t ErrorSeverity = Win::ServiceErrorNormal;
  std::string LoadGroup;
  std::vector<std::string> Dependencies;
  // The only privileges the service's token keeps; none are asked for when empty, and the
  // service then keeps every privilege of its account.
  std::vector<std::string> RequiredPrivileges;
  // What the service control manager does when the process ends without a stopped
  // report; nothing is set when there are no actions.
  Os::TFailureActions FailureActions;
  std::int32_t WaitHint = 5000;
  bool AllowStop = true;
  bool AllowPause = true;
  TServiceEvent OnExecute;

  // The exit codes the stopped report carries; both are 0 for an orderly stop. A code of the
  // service's own (ErrCode) is reported with the Win32 code ERROR_SERVICE_SPECIFIC_ERROR and
  // then outranks Win32ErrCode. The service thread sets them before it ends.
  std::uint32_t ErrCode = 0;
  std::uint32_t Win32ErrCode = 0;
  // The service-specific code that the stop reports when a start is refused for the
  // program's location; the module sets it. When it is 0, the stop carries
  // ERROR_ACCESS_DENIED instead.
  std::uint32_t UnsafeLocationCode = 0;

  // The control-handler entry that the service control manager calls.
  virtual Os::TControlHandler GetServiceController() const = 0;

  // The present state; setting it reports it at once.
  std::uint32_t Status() const { return FStatus; }
  void SetStatus(std::uint32_t state);
  void ReportStatus();

  // True once the service thread has been asked to stop; false while there is none.
  bool StopRequested() const;

  void WriteEventLog(const std::string& message, std::uint16_t eventType = Win::EventlogErrorType,
                     std::uint16_t category = 0, std::uint32_t id = EventIds::Framework);

  // Hands a control code from the service control manager to the service thread. A code
  // that arrives while no service thread can take it is dropped: there is nobody to act
  // on it, and the service control manager learns the state from the reports anyway.
  void Controller(std::uint32_t code);

  // One run, from the first report to the last: the framework's main routine calls this.
  void Main(Os::Handle statusHandle);

  // A start refused, for the reason given (/install's words for the location's problem):
  // the service sets its own start type to manual, so that the next boot starts nothing
  // from there, writes one error entry that says why and how to recover, and reports itself
  // stopped with UnsafeLocationCode. No service thread runs.
  void RefuseStart(Os::Handle statusHandle, const std::string& reason);

  TServiceThread* ServiceThread() const { return FServiceThread; }

  // The service thread calls this: it publishes its queue once posts to it can land, and
  // withdraws it before it ends.
  void SetRequestTarget(std::uint32_t threadId) { FRequestTarget.store(threadId); }

 private:
  friend class TServiceRun;

  std::uint32_t FStatus = Win::ServiceStopped;
  Os::Handle FStatusHandle = nullptr;
  TServiceThread* FServiceThread = nullptr;
  // The controller runs on the dispatcher's thread and reads only this.
  std::atomic<std::uint32_t> FRequestTarget{0};
  std::unique_ptr<TEventLogger> FEventLogger;
};

// One run of the module, for as long as this lives: the status handle its reports go to,
// and its service thread on record. The main routine keeps one while its service thread
// lives; a caller that drives the worker loop on its own thread keeps one around that.
// It is made after the thread and destroyed before it, so the record never names a freed
// thread.
class TServiceRun {
 public:
  TServiceRun(TService& service, Os::Handle statusHandle, TServiceThread& thread)
      : FService(service) {
    FService.FStatusHandle = statusHandle;
    FService.FServiceThread = &thread;
  }
  TServiceRun(const TServiceRun&) = delete;
  TServiceRun& operator=(const TServiceRun&) = delete;
  ~TServiceRun() { FService.FServiceThread = nullptr; }

 private:
  TService& FService;
};
