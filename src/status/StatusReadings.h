// What /status reads, as it was read: the service's registration and state, the stored
// active hours, the policy stores of Windows Update and the restart Windows waits for.
// The key and value names are Windows Update's own (constants/WindowsUpdateNames.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/Os.h"
#include "platform/ProgramLocation.h"
#include "policies/PolicyRules.h"

struct TServiceReading {
  enum class TPresence { Registered, NotRegistered, Unknown };
  TPresence Presence = TPresence::Unknown;
  std::uint32_t Error = 0;             // why Unknown
  std::optional<std::uint32_t> State;  // empty: could not be read, see StateError
  std::uint32_t StateError = 0;
  // What the last stopped report said (both empty unless the service is stopped): 0 and 0
  // after an orderly stop, ERROR_SERVICE_SPECIFIC_ERROR and a code of constants/StopCodes.h
  // after an error.
  std::optional<std::uint32_t> Win32ExitCode;
  std::optional<std::uint32_t> ServiceExitCode;
  // The process behind a state other than stopped (QueryServiceStatusEx's process ID), as
  // OpenProcess and GetExitCodeProcess found it: Gone when no process has the ID, or the one
  // that had it has ended (ProcessExitCode then holds its exit code).
  enum class TProcess { NotChecked, Runs, Gone, Unchecked };
  TProcess Process = TProcess::NotChecked;
  std::uint32_t ProcessId = 0;
  std::uint32_t ProcessError = 0;  // why Unchecked
  std::optional<std::uint32_t> ProcessExitCode;
  std::optional<std::uint32_t> StartType;  // empty: could not be read, see ConfigError
  std::optional<std::string> BinaryPath;
  std::uint32_t ConfigError = 0;
  // The service's key (SYSTEM\CurrentControlSet\Services\<name>) with the DeleteFlag the
  // service control manager sets there when the service is marked for deletion.
  TKeyRead Key = {};
};

// The access list of the settings key, or, while the key is missing, of the nearest key above
// it, which the service has to create it in.
struct TKeyAccessReading {
  std::string Path;         // below HKLM: the key whose list was read
  bool KeyExists = true;    // whether that is the settings key itself
  std::uint32_t Error = 0;  // 0 read, else why not
  Os::TFileSecurity Security;
};

struct TStatusReadings {
  std::string ServiceName;
  std::string ThisExe;  // the running program's full file name
  TServiceReading Service;
  TKeyRead Settings;                 // the values the service writes
  TKeyAccessReading SettingsAccess;  // who may write them
  TPolicyStores Policies;            // the policy stores, and Windows' own switch
  std::uint32_t RebootRequired = 0;  // as the key opened: 0 present, ErrorFileNotFound absent
  // The registered program's location, checked as /install checks it, with the account that
  // runs /status in the installing account's place. Not checked without a registered program.
  bool LocationChecked = false;
  std::optional<TLocationProblem> LocationProblem;
  // What the running service found of other programs writing the active hours
  // (constants/OtherWriterState.h), as read.
  TKeyRead OtherWriters;
  int Hour = 0;  // the present local time
  int Minute = 0;
  std::int64_t ClockMinute = 0;  // the same, in whole minutes since 30 December 1899
};
