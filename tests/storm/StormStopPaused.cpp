// The storm's stop-paused scenario.
#include "StormRun.h"
#include "StormSteps.h"

namespace storm {

void TStorm::StopPaused(TTally& tally) {
  kit::THandle process;
  if (!StartRun(tally, process)) return;
  if (Request(tally, SERVICE_CONTROL_PAUSE, SERVICE_PAUSED)) StopRun(tally, process);
}

}  // namespace storm
