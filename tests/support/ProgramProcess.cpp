#include "ProgramProcess.h"

#include "Quiventhalmor.h"
#include "platform/sim/SimWindows.h"

// The runner thread belongs to no world, so it sees the present one, the test's.
TProgramProcess::TProgramProcess(std::vector<std::string> args)
    : FArgs(std::move(args)),
      FRunner([this] { FExit = Sim::RunUntilExit([this] { FResult = ProgramMain(FArgs); }); }) {}

TProgramProcess::~TProgramProcess() { Wait(); }

int TProgramProcess::Wait() {
  if (FRunner.joinable()) FRunner.join();
  return FExit ? *FExit : FResult.value_or(-1);
}
