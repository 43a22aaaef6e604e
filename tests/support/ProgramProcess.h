// The whole program run in-process as the simulated world's process: ProgramMain on a
// thread of the world, so that a run that ends the process can be seen doing so.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backends/sim/SimWindows.h"

class TProgramProcess {
 public:
  // Starts ProgramMain(args) in the present world.
  explicit TProgramProcess(std::vector<std::string> args);
  TProgramProcess(const TProgramProcess&) = delete;
  TProgramProcess& operator=(const TProgramProcess&) = delete;
  ~TProgramProcess();

  // Returns the exit code: ExitProcess's if the program called it, otherwise ProgramMain's
  // result.
  int Wait();

 private:
  std::vector<std::string> FArgs;
  std::optional<int> FResult;
  std::optional<int> FExit;
  Sim::TRun FRun;
};
