// The record of calls and the faults injected into them. One record in time order for all
// subsystems: a test reads which call came first across them (the key opened before the
// service manager, say), and a call's cost moves the one clock on.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Sim {

// Every call the simulation records, by the subsystem that records it.
enum class TCall {
  // Registry.
  CreateKey,          // RegCreateKeyEx: creates a missing key
  CreateVolatileKey,  // RegCreateKeyEx with REG_OPTION_VOLATILE
  OpenKey,            // RegOpenKeyEx: the open-only form, never creates
  QueryValueExists,   // the existence form: no data buffer
  QueryValueRead,
  SetValue,
  CloseKey,
  DeleteKey,
  // Event log.
  RegisterEventSource,
  ReportEvent,
  DeregisterEventSource,
  // Service control manager.
  OpenSCManager,
  CreateService,
  OpenService,
  DeleteService,
  CloseServiceHandle,
  QueryServiceStatus,
  QueryServiceConfig,
  ChangeServiceConfig2,
  // A service's side.
  StartServiceCtrlDispatcher,
  RegisterServiceCtrlHandler,
  SetServiceStatus,
  // Threads and signals.
  CreateThread,
  WaitForSignal,  // Access holds the bound in milliseconds
  // Standard output.
  WriteStandardOutput,
  // Service hardening, file security and the abrupt end.
  SetRequiredPrivileges,  // Access holds the privileges' count
  SetFailureActions,      // Access holds the actions' count
  GetFileSecurity,        // Detail holds the path
  GetKeySecurity,         // Detail holds the key, Access the view
  EndProcessNow,          // Access holds the exit code
  GetFinalPath,           // Detail holds the path
  GetLinkSecurity,        // Detail holds the path
  GetDriveType,           // Detail holds the root
  GetVolumePath,          // Detail holds the path
  ListSubKeys,            // RegEnumKeyEx, all of a key's subkeys at once
  ExpandEnvironment,      // Detail holds the text
  ChangeServiceConfig,    // the start type alone; Access holds it
  // Calls that record nothing else of themselves, recorded so that they can fail.
  GetProcessUserSid,
  GetLocalSystemSid,
  CreateSignal,
  ResumeThread,
  OpenProcess,  // Access holds the process id
};

struct TCallRecord {
  TCall Call;
  std::string Detail;  // the key path, value name, source or service name
  std::uint32_t Access = 0;
  std::int64_t AtMs = 0;  // virtual UTC when the call was made
};

// ---- Knobs -------------------------------------------------------------------------

// Makes the next `times` calls of that kind (for that name, if one is given) fail with
// code; times < 0 makes every one fail.
void FailCall(TCall call, std::uint32_t code, const std::string& name = {}, int times = 1);
// Each call of that kind takes ms of virtual time from now on: the clock moves on after
// the call is recorded, as if the system had been busy with it (a slow registry, say).
void SetCallCost(TCall call, std::int64_t ms);
std::vector<TCallRecord> Calls();
std::size_t CountCalls(TCall call);
void ClearCalls();

// ---- State -------------------------------------------------------------------------

struct TFault {
  TCall Call;
  std::uint32_t Code;
  std::string Name;
  int Times;
};

struct TCallLog {
  std::vector<TCallRecord> Calls;
  std::vector<TFault> Faults;
  std::map<TCall, std::int64_t> CostMs;
};

struct TWorld;

// Records the call at the present virtual time, then lets the time it costs pass.
void Record(TWorld& w, TCall call, const std::string& detail, std::uint32_t access = 0);
// Returns the injected failure's code, if one is due. A call that fails with a last error
// may fail with code 0, as a few do on Windows.
std::optional<std::uint32_t> TakeInjectedFailure(TWorld& w, TCall call, const std::string& name);
// For calls that return their code: returns the injected code, or 0 (success) when none is
// due.
std::uint32_t TakeInjectedCode(TWorld& w, TCall call, const std::string& name);
// For calls that fail with a last error: records the call and, if a failure is due, sets
// its code as the last error and returns true.
bool RecordAndTakeFailure(TWorld& w, TCall call, const std::string& name, std::uint32_t access = 0);

}  // namespace Sim
