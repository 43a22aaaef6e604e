// The storm's cycles scenario.
#include "StormRun.h"
#include "StormSteps.h"

namespace storm {

void TStorm::Cycles(TTally& tally) {
  for (int i = 0; i < FOptions.Cycles; ++i) {
    kit::THandle process;
    if (StartRun(tally, process)) StopRun(tally, process);
  }
}

}  // namespace storm
