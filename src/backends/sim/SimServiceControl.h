// The simulated service control manager: its database of services and the handles it has
// given, each with the rights it holds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os/Os.h"
#include "os/WinValues.h"

namespace Sim {

struct TServiceRecord {
  Os::TServiceConfig Config;
  std::string Description = {};  // as ChangeServiceConfig2 set it; empty until then
  std::vector<std::string> RequiredPrivileges = {};        // SimServiceHardening.cpp; empty: all
  std::optional<Os::TFailureActions> FailureActions = {};  // likewise; none until set
  std::uint32_t State = Win::ServiceStopped;               // what QueryServiceStatus answers
  std::uint32_t Win32ExitCode = 0;                         // likewise, as the last run left them
  std::uint32_t ServiceSpecificExitCode = 0;
  bool MarkedForDelete = false;  // by DeleteService; it goes once unused (SimServiceControl.cpp)
  std::uint32_t ProcessId = 0;   // its process (SimProcess.h) while it is not stopped, else 0
};

// ---- Knobs -------------------------------------------------------------------------

std::map<std::string, TServiceRecord> Services();
// Puts a service into the database, as if it had been installed before: nothing is
// recorded and no right is asked for.
void PlantService(const Os::TServiceConfig& config);
// The state and exit codes the service's last status report left, as QueryServiceStatus
// gives them.
void SetServiceState(const std::string& name, std::uint32_t state, std::uint32_t win32 = 0,
                     std::uint32_t specific = 0);

// Ends the process of a service that is not stopped, as a process that exits does, and leaves
// its state as it was: Wine keeps such a service RUNNING. With forgotten, no handle keeps the
// ended process, so its id names no process any more.
void EndServiceProcess(const std::string& name, std::uint32_t exitCode, bool forgotten = false);

// ---- State -------------------------------------------------------------------------

struct TServiceHandleEntry {
  std::string Service;        // empty for a handle to the manager itself
  std::uint32_t Granted = 0;  // the rights it holds, generic ones mapped
};

struct TServiceManager {
  std::map<std::string, TServiceRecord> Services;  // by upper-case name
  std::map<Os::Handle, TServiceHandleEntry> Handles;
};

struct TWorld;
enum class TCall;

// Records the call (the service's name as its detail, with access) and gives the record
// behind the service handle, once no injected failure is due and the handle holds right;
// null with the last error set otherwise.
TServiceRecord* RecordFor(TWorld& w, TCall call, const Os::TServiceHandle& service,
                          std::uint32_t right, std::uint32_t access = 0);

}  // namespace Sim
