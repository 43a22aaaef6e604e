#include "ProgramProcess.h"

#include "Quiventhalmor.h"
#include "backends/sim/SimWindows.h"

// The program runs in the present world, the test's, on a thread of that world from here on.
TProgramProcess::TProgramProcess(std::vector<std::string> args)
    : FArgs(std::move(args)), FRun(Sim::StartUntilExit([this] { FResult = ProgramMain(FArgs); })) {}

TProgramProcess::~TProgramProcess() { Wait(); }

int TProgramProcess::Wait() {
  if (FRun) {
    FExit = Sim::AwaitExit(FRun);
    FRun.reset();
  }
  return FExit ? *FExit : FResult.value_or(-1);
}
