#include "platform/Service.h"

#include "platform/Exceptions.h"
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
