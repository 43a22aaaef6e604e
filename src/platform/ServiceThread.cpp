#include "platform/ServiceThread.h"

#include "os/WinValues.h"
#include "platform/Service.h"
#include "platform/SysUtils.h"

void TServiceThread::CreateHeldBack() {
  FHandle = Os::CreateSuspendedThread(&TServiceThread::ThreadProc, this, FThreadId);
  if (!FHandle) RaiseLastOSError();
}

void TServiceThread::Resume() {
  if (!Os::ResumeThread(FHandle)) RaiseLastOSError();
}

void TServiceThread::WaitFor() {
  Os::WaitForThread(FHandle);
  if (FFailure) std::rethrow_exception(FFailure);
}

void TServiceThread::ThreadProc(void* self) {
  auto* thread = static_cast<TServiceThread*>(self);
  // Nothing may leave a thread procedure; the main routine reports what ended the run.
  try {
    thread->Execute();
  } catch (...) {
    thread->FFailure = std::current_exception();
  }
}

void TServiceThread::Execute() {
  Os::PrepareRequestQueue();
  FService.SetRequestTarget(Os::CurrentThreadId());
  struct TWithdraw {
    TService& Service;
    ~TWithdraw() { Service.SetRequestTarget(0); }
  } withdraw{FService};

  FService.SetStatus(Win::ServiceStartPending);
  FService.SetStatus(Win::ServiceRunning);
  if (FService.OnExecute) FService.OnExecute(FService);
  HandlePendingRequests(false);
}

void TServiceThread::HandlePendingRequests(bool wait) {
  bool mustWait = wait;
  for (;;) {
    std::uint32_t code = 0;
    if (Os::TakeRequest(code)) {
      HandleRequest(code);
      mustWait = false;
      continue;
    }
    // A paused service stands still here, waiting on its own queue: the next request
    // wakes it with nothing that could be missed in between.
    if (!mustWait && !FPaused) return;
    Os::WaitForRequest();
  }
}

void TServiceThread::HandleRequest(std::uint32_t code) {
  switch (code) {
    case Win::ServiceControlStop:
    case Win::ServiceControlShutdown:
      FService.SetStatus(Win::ServiceStopPending);
      FPaused = false;
      Terminate();
      break;
    case Win::ServiceControlPause:
      FService.SetStatus(Win::ServicePausePending);
      FService.SetStatus(Win::ServicePaused);
      FPaused = true;
      break;
    case Win::ServiceControlContinue:
      FService.SetStatus(Win::ServiceContinuePending);
      FService.SetStatus(Win::ServiceRunning);
      FPaused = false;
      break;
    case Win::ServiceControlInterrogate:
      FService.ReportStatus();
      break;
    default:
      break;
  }
}
