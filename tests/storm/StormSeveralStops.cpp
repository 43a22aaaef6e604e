// The storm's several-stops scenario.
#include "StormRun.h"
#include "StormSteps.h"

namespace storm {

// Stops from several processes at once. Wine 8 ends the service's process at once when a
// second control arrives after a stop (before the service has even seen the first), and
// its service control manager then goes on reporting the last state the process gave.
// So only this holds under Wine, and is checked: one stop is taken or the process is
// ended, and no process of the service is left. What the service control manager reports
// afterwards is printed, not judged.
void TStorm::SeveralStops(TTally& tally) {
  kit::THandle process;
  if (!StartRun(tally, process)) return;
  const double origin = kit::NowMs();
  const auto stops = RunChildren(tally, "stop", true);
  std::string answers;
  for (const DWORD code : stops) answers += (answers.empty() ? "" : ",") + Code(code);
  const auto stopped =
      kit::WaitForState(FService, SERVICE_STOPPED, origin, LostStopMs, tally.Watch);
  tally.Extra += " stop_answers=" + answers +
                 " scm_state_after=" + kit::StateName(stopped.Last.dwCurrentState);
  if (!process) {
    Violation(tally, "the service's process could not be opened");
  } else if (WaitForSingleObject(process.get(), ExitTimeoutMs) != WAIT_OBJECT_0) {
    Violation(tally, "the service's process is still there after the stops");
  } else {
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    tally.Extra += " process_exit=" + Code(exitCode);
  }
  const int left = kit::CountProcesses(FImage);
  if (left != 0)
    Violation(tally, std::to_string(left) + " processes of " + kit::Narrow(FImage) + " left");
  if (stopped.Reached) Settle(tally, KindStop, stopped.ElapsedMs);
}

}  // namespace storm
