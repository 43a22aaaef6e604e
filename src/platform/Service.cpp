#include "platform/Service.h"

#include "platform/Exceptions.h"
#include "platform/ProgramLocation.h"
#include "platform/ServiceThread.h"
#include "platform/SysUtils.h"

void TService::SetStatus(std::uint32_t state) {
  FStatus = state;
  ReportStatus();
}

void TService::ReportStatus() {
  Os::TServiceStatus status;
  status.ServiceType = ServiceType;
  status.CurrentState = FStatus;
  if (FStatus != Win::ServiceStartPending) {
    status.ControlsAccepted = Win::ServiceAcceptShutdown;
    if (AllowStop) status.ControlsAccepted |= Win::ServiceAcceptStop;
    if (AllowPause) status.ControlsAccepted |= Win::ServiceAcceptPauseContinue;
  }
  // Microsoft, SERVICE_STATUS: dwWin32ExitCode is "The error code the service uses to report
  // an error that occurs when it is starting or stopping. To return an error code specific
  // to the service, the service must set this value to ERROR_SERVICE_SPECIFIC_ERROR to
  // indicate that the dwServiceSpecificExitCode member contains the error code. The service
  // should set this value to NO_ERROR when it is running and on normal termination."
  // dwServiceSpecificExitCode: "This value is ignored unless the dwWin32ExitCode member is
  // set to ERROR_SERVICE_SPECIFIC_ERROR." So the codes go with the stopped report only.
  if (FStatus == Win::ServiceStopped) {
    status.Win32ExitCode = ErrCode != 0 ? Win::ErrorServiceSpecificError : Win32ErrCode;
    status.ServiceSpecificExitCode = ErrCode;
  }
  status.WaitHint = static_cast<std::uint32_t>(WaitHint);
  if (!Os::SetServiceStatus(FStatusHandle, status)) WriteEventLog(SysErrorMessage(Os::LastError()));
}

bool TService::StopRequested() const {
  return FServiceThread != nullptr && FServiceThread->Terminated();
}

void TService::WriteEventLog(const std::string& message, std::uint16_t eventType,
                             std::uint16_t category, std::uint32_t id) {
  if (!FEventLogger) FEventLogger = std::make_unique<TEventLogger>(Name);
  FEventLogger->LogMessage(message, eventType, category, id);
}

void TService::Controller(std::uint32_t code) {
  const std::uint32_t target = FRequestTarget.load();
  // A refused post means the service thread has ended: nobody is left to act on the code.
  if (target != 0) (void)Os::PostRequest(target, code);
}

void TService::Main(Os::Handle statusHandle) {
  FStatusHandle = statusHandle;
  // A run starts without the cause of an earlier one's stop.
  ErrCode = 0;
  Win32ErrCode = 0;
  std::string failure;
  bool failed = false;
  try {
    SetStatus(Win::ServiceStartPending);
    auto thread = std::make_unique<TServiceThread>(*this);
    thread->CreateHeldBack();
    const TServiceRun run(*this, statusHandle, *thread);
    thread->Resume();
    thread->WaitFor();
  } catch (const std::exception& e) {
    failed = true;
    failure = e.what();
  } catch (...) {
    failed = true;
  }
  SetStatus(Win::ServiceStopped);
  // "execute:" without a space is kept exactly as it is: logs and filters match the entry.
  if (failed) WriteEventLog("Service fehlgeschlagen bei execute:" + failure);
}

namespace {

// Sets the service's own start type through a handle to itself, which LocalSystem may open
// with SERVICE_CHANGE_CONFIG. Returns 0, or the Win32 error code of the step that failed.
std::uint32_t SetOwnStartType(const std::string& name, std::uint32_t startType) {
  const Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerConnect);
  if (!manager) return Os::LastError();
  const Os::TServiceHandle self = Os::OpenService(manager, name, Win::ServiceChangeConfig);
  if (!self) return Os::LastError();
  return Os::SetServiceStartType(self, startType) ? 0 : Os::LastError();
}

}  // namespace

void TService::RefuseStart(Os::Handle statusHandle, const std::string& reason) {
  FStatusHandle = statusHandle;
  // The reason first: Event Viewer's preview and the tools that cut long texts keep it.
  std::string entry = "The service does not start: " + reason +
                      ". Its program lies where others can change it, and so run code as "
                      "LocalSystem";
  if (const std::uint32_t code = SetOwnStartType(Name, Win::ServiceDemandStart); code == 0)
    entry += "; its start type is now manual, so that no restart of Windows starts it from there";
  else
    entry += "; its start type could not be set to manual (error " + std::to_string(code) + ")";
  WriteEventLog(entry + ". " + StartRecoveryAdvice(Name), Win::EventlogErrorType, 0,
                EventIds::UnsafeLocation);
  ErrCode = UnsafeLocationCode;
  Win32ErrCode = UnsafeLocationCode == 0 ? Win::ErrorAccessDenied : 0;
  SetStatus(Win::ServiceStopped);
}
