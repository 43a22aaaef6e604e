// The storm's pairs scenario.
#include "StormRun.h"
#include "StormSteps.h"

namespace storm {

void TStorm::Pairs(TTally& tally) {
  kit::THandle process;
  if (!StartRun(tally, process)) return;
  int pairs = 0;
  for (int i = 0; i < FOptions.Pairs; ++i) {
    if (!Request(tally, SERVICE_CONTROL_PAUSE, SERVICE_PAUSED)) break;
    if (!Request(tally, SERVICE_CONTROL_CONTINUE, SERVICE_RUNNING)) break;
    ++pairs;
  }
  tally.Extra += " pairs=" + std::to_string(pairs);
  StopRun(tally, process);
}

}  // namespace storm
