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
