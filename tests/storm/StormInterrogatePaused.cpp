// The storm's interrogate-paused scenario.
#include "StormRun.h"
#include "StormSteps.h"

namespace storm {

void TStorm::InterrogatePaused(TTally& tally) {
  kit::THandle process;
  if (!StartRun(tally, process)) return;
  // Interrogate answers with the state the service reports; in both states it must be the
  // one it is in, and asking must not move it.
  const std::pair<DWORD, DWORD> Steps[] = {{SERVICE_CONTROL_PAUSE, SERVICE_PAUSED},
                                           {SERVICE_CONTROL_CONTINUE, SERVICE_RUNNING}};
  int answered = 0;
  for (const auto& [control, settled] : Steps) {
    if (!Request(tally, control, settled)) break;
    SERVICE_STATUS status{};
    if (!ControlService(FService, SERVICE_CONTROL_INTERROGATE, &status)) {
      Violation(tally, std::string("interrogate in ") + kit::StateName(settled) +
                           " failed, error " + Code(GetLastError()));
      continue;
    }
    if (status.dwCurrentState != settled)
      Violation(tally, std::string("interrogate in ") + kit::StateName(settled) + " answered " +
                           kit::StateName(status.dwCurrentState));
    // A few passes of the worker loop: the state must stay where it is.
    Sleep(300);
    const auto after = kit::QueryStatus(FService);
    if (!after || after->dwCurrentState != settled)
      Violation(tally, std::string("after interrogate in ") + kit::StateName(settled) +
                           " the state is " +
                           (after ? kit::StateName(after->dwCurrentState) : "unknown"));
    ++answered;
  }
  tally.Extra += " interrogated=" + std::to_string(answered);
  StopRun(tally, process);
}

}  // namespace storm
