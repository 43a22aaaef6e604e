// The storm's scenarios over one opened service, each ending in one summary line.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ScmKit.h"
#include "StormOptions.h"

namespace storm {

// What one scenario saw. The times are from the client's request to the first poll that
// saw the state it leads to, so each bounds the pending state in between from above.
struct TTally {
  std::string Scenario;
  int Runs = 0;
  int Violations = 0;
  int CleanStops = 0;     // STOPPED, exit codes 0, no process of the service left
  int HoursRight = 0;     // starts after which both values were right
  double MaxHoursMs = 0;  // StartService to both values right
  // StartService to RUNNING, stop to STOPPED, pause to PAUSED, continue to RUNNING.
  std::array<double, 4> MaxSettleMs{};
  kit::TPendingWatch Watch;  // pending states as the polls saw them
  std::string Extra;
};

class TStorm {
 public:
  TStorm(const TOptions& options, SC_HANDLE service);

  static std::vector<std::string> AllScenarios();

  // The number of violations, or -1 for a name that is no scenario.
  int Run(const std::string& scenario);

 private:
  void Cycles(TTally& tally);
  void Pairs(TTally& tally);
  void StopPaused(TTally& tally);
  void InterrogatePaused(TTally& tally);
  void StopAfterStart(TTally& tally);
  void SeveralClients(TTally& tally);
  void SeveralStops(TTally& tally);

  void Violation(TTally& tally, const std::string& what);
  // Brings the service to STOPPED before a run, whatever an earlier run left.
  void EnsureStopped(TTally& tally);
  // Leaves the values in a state that the service must correct: absent, or wrong hours.
  void SeedActiveHours(int run);
  // Starts the service, waits for RUNNING and for the values; keeps the process.
  bool StartRun(TTally& tally, kit::THandle& process);
  bool WaitForActiveHours(TTally& tally, double originMs);
  // Sends control and waits for settled; false (and a violation) if it is not reached.
  bool Request(TTally& tally, DWORD control, DWORD settled);
  void StopRun(TTally& tally, kit::THandle& process);
  // The checks at the end of every run: STOPPED, exit codes, no process left.
  void CheckEnded(TTally& tally, const kit::TWaitResult& stopped, kit::THandle& process);
  // Whether the service's process has ended, the one check of it: the process could be
  // opened, is gone within ExitTimeoutMs of what came before (`after`), and no process of
  // the image is left. Its exit code once gone; a violation for each that fails.
  std::optional<DWORD> CheckProcessGone(TTally& tally, kit::THandle& process, const char* after);
  void Settle(TTally& tally, DWORD kind, double elapsedMs);
  void Summary(const TTally& tally);

  // several-clients: starts the children, fires them at once, gives their exit codes.
  std::vector<DWORD> RunChildren(TTally& tally, const std::string& role, bool watchStatus);

  const TOptions& FOptions;
  SC_HANDLE FService;
  std::wstring FImage;
  int FRun = 0;  // across scenarios, so that the seeds alternate
};

}  // namespace storm
