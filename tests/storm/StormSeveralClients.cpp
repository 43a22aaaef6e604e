// The storm's several-clients scenario.
#include <algorithm>

#include "StormRun.h"
#include "StormSteps.h"

namespace storm {

// Starts from several processes at once (exactly one may succeed), then pause, continue
// and interrogate from several processes at once, while this one watches the states.
void TStorm::SeveralClients(TTally& tally) {
  ++tally.Runs;
  SeedActiveHours(FRun++);
  const double origin = kit::NowMs();
  const auto starts = RunChildren(tally, "start", false);
  const auto winners = std::count(starts.begin(), starts.end(), DWORD{ERROR_SUCCESS});
  const auto already =
      std::count(starts.begin(), starts.end(), DWORD{ERROR_SERVICE_ALREADY_RUNNING});
  if (winners != 1 || winners + already != static_cast<long>(starts.size()))
    Violation(tally, "starts from " + std::to_string(starts.size()) + " clients: " +
                         std::to_string(winners) + " succeeded, " + std::to_string(already) +
                         " were told it runs already, the rest failed otherwise");
  const auto running =
      kit::WaitForState(FService, SERVICE_RUNNING, origin, StartTimeoutMs, tally.Watch);
  if (!running.Reached) {
    Violation(tally, std::string("not RUNNING after the starts but ") +
                         kit::StateName(running.Last.dwCurrentState));
    EnsureStopped(tally);
    return;
  }
  Settle(tally, KindStart, running.ElapsedMs);
  kit::THandle process(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running.ProcessId));
  if (WaitForActiveHours(tally, origin)) ++tally.HoursRight;

  const auto controls = RunChildren(tally, "controls", true);
  const auto clean = std::count(controls.begin(), controls.end(), DWORD{0});
  if (clean != static_cast<long>(controls.size()))
    Violation(tally, std::to_string(controls.size() - static_cast<std::size_t>(clean)) +
                         " control clients had unexpected answers");
  // The control clients are done once their requests are queued; the service works
  // through the queue pass by pass. It has drained it when its state has stood still,
  // RUNNING or PAUSED, for a few passes.
  const double drainOrigin = kit::NowMs();
  double quietSince = drainOrigin;
  DWORD state = 0;
  kit::TWaitResult rest;
  for (;;) {
    rest = kit::WaitForState(FService, SERVICE_RUNNING, drainOrigin, 0, tally.Watch);
    const double now = kit::NowMs();
    if (rest.Last.dwCurrentState != state) {
      state = rest.Last.dwCurrentState;
      quietSince = now;
    }
    const bool resting = state == SERVICE_RUNNING || state == SERVICE_PAUSED;
    if (resting && now - quietSince > QuietMs) break;
    if (now - drainOrigin > SettleTimeoutMs) {
      Violation(tally, std::string("after the control clients the service is still moving, now ") +
                           kit::StateName(state));
      break;
    }
    Sleep(1);
  }
  tally.Extra += " drained_ms=" + kit::Fixed(quietSince - drainOrigin);
  tally.Extra += std::string(" rested=") + kit::StateName(rest.Last.dwCurrentState) +
                 " clients=" + std::to_string(FOptions.Clients) +
                 " requests_each=" + std::to_string(FOptions.Requests);
  if (rest.Last.dwCurrentState == SERVICE_PAUSED)
    Request(tally, SERVICE_CONTROL_CONTINUE, SERVICE_RUNNING);

  StopRun(tally, process);
}

}  // namespace storm
