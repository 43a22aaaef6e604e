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
  if (const auto exitCode = CheckProcessGone(tally, process, "the stops"))
    tally.Extra += " process_exit=" + Code(*exitCode);
  if (stopped.Reached) Settle(tally, KindStop, stopped.ElapsedMs);
}

}  // namespace storm
