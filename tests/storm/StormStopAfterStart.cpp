// The storm's stop-after-start scenario.
#include "StormRun.h"
#include "StormSteps.h"

namespace storm {

// A stop sent the moment StartService returns. The service accepts no control while it
// reports START_PENDING, so the service control manager may refuse it (Windows answers
// 1061, Wine 8 1052); a refused stop is sent again, as a client would, until one is taken.
// Whichever way, the service must end STOPPED and not run on.
void TStorm::StopAfterStart(TTally& tally) {
  int passed = 0, refused = 0, lost = 0;
  std::string refusals;  // each answer a refused stop got, once
  for (int i = 0; i < FOptions.QuickStops; ++i) {
    ++tally.Runs;
    SeedActiveHours(FRun++);
    const double origin = kit::NowMs();
    if (!StartServiceW(FService, 0, nullptr)) {
      Violation(tally, "StartService failed, error " + Code(GetLastError()));
      continue;
    }
    // Opened before the stop, so that its exit can be checked however quickly it comes.
    const auto first = kit::QueryStatus(FService);
    kit::THandle process(first && first->dwProcessId != 0
                             ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                           first->dwProcessId)
                             : nullptr);
    DWORD code = ERROR_SUCCESS;
    SERVICE_STATUS status{};
    while (!ControlService(FService, SERVICE_CONTROL_STOP, &status)) {
      code = GetLastError();
      if (!RefusedWhileStarting(code) || kit::NowMs() - origin > StartTimeoutMs) break;
      ++refused;
      if (refusals.find(Code(code)) == std::string::npos)
        refusals += (refusals.empty() ? "" : ",") + Code(code);
      code = ERROR_SUCCESS;
      Sleep(1);
    }
    if (code != ERROR_SUCCESS)
      Violation(tally, "stop right after start failed, error " + Code(code));
    const double stopSent = kit::NowMs();
    auto stopped = kit::WaitForState(FService, SERVICE_STOPPED, stopSent, LostStopMs, tally.Watch);
    if (!process && stopped.ProcessId != 0)
      process.reset(
          OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, stopped.ProcessId));
    if (!stopped.Reached) {
      ++lost;
      Violation(tally, std::string("stop right after start was lost: the service is ") +
                           kit::StateName(stopped.Last.dwCurrentState) + " " +
                           kit::Fixed(LostStopMs, 0) + " ms later");
      // Stopped all the same, so that the next run starts from STOPPED.
      kit::WaitForState(FService, SERVICE_RUNNING, kit::NowMs(), SettleTimeoutMs, tally.Watch);
      ControlService(FService, SERVICE_CONTROL_STOP, &status);
      stopped =
          kit::WaitForState(FService, SERVICE_STOPPED, kit::NowMs(), SettleTimeoutMs, tally.Watch);
    } else {
      Settle(tally, KindStop, stopped.ElapsedMs);
      ++passed;
    }
    CheckEnded(tally, stopped, process);
  }
  tally.Extra += " stop_passed=" + std::to_string(passed) +
                 " stop_refused=" + std::to_string(refused) +
                 " refused_with=" + (refusals.empty() ? "none" : refusals) +
                 " stop_lost=" + std::to_string(lost);
}

}  // namespace storm
