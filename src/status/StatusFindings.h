// What /status reads, as it was read: the service's registration and state, the stored
// active hours, the policy stores of Windows Update and the restart Windows waits for.
// The key and value names are Windows Update's own (names/WindowsUpdateNames.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/ProgramLocation.h"

// One registry value as it was found.
struct TValueRead {
  enum class TKind { Absent, Dword, OtherType, Refused };
  TKind Kind = TKind::Absent;
  std::uint32_t Number = 0;  // for Dword
  std::uint32_t Type = 0;    // the stored type, for Dword and OtherType
  std::uint32_t Error = 0;   // for Refused: the Win32 error code
  std::uint32_t Size = 0;    // the stored size in bytes, for Dword and OtherType
  // The service's own read of it fails, so an update stops the service on it and leaves it
  // as it is (TRegistry::IntegerReadFails); a REG_DWORD shorter than 4 bytes it rewrites.
  bool StopsService = false;

  bool IsDword() const { return Kind == TKind::Dword; }
  bool Is(std::uint32_t number) const { return IsDword() && Number == number; }
  bool Present() const { return Kind == TKind::Dword || Kind == TKind::OtherType; }
};

// "REG_SZ", "REG_BINARY", ..., or "type 99".
std::string TypeName(std::uint32_t type);
// The value as a line shows it: "AUOptions 4", "AUOptions REG_SZ", "AUOptions missing".
std::string Shown(const std::string& name, const TValueRead& value);

// One key opened for reading and the values read from it, by name.
struct TKeyRead {
  std::string Path;         // below HKLM
  std::uint32_t Error = 0;  // 0 opened; ErrorFileNotFound missing; anything else refused
  std::map<std::string, TValueRead> Values;

  // The value by name; Absent for a name that was not there (or not asked for).
  const TValueRead& Value(const std::string& name) const;
  bool Refused() const;
};

struct TServiceFinding {
  enum class TPresence { Registered, NotRegistered, Unknown };
  TPresence Presence = TPresence::Unknown;
  std::uint32_t Error = 0;             // why Unknown
  std::optional<std::uint32_t> State;  // empty: could not be read, see StateError
  std::uint32_t StateError = 0;
  // What the last stopped report said (both empty unless the service is stopped): 0 and 0
  // after an orderly stop, ERROR_SERVICE_SPECIFIC_ERROR and a code of names/StopCodes.h
  // after an error.
  std::optional<std::uint32_t> Win32ExitCode;
  std::optional<std::uint32_t> ServiceExitCode;
  std::optional<std::uint32_t> StartType;  // empty: could not be read, see ConfigError
  std::optional<std::string> BinaryPath;
  std::uint32_t ConfigError = 0;
};

struct TStatusFindings {
  std::string ServiceName;
  std::string ThisExe;  // the running program's full file name
  TServiceFinding Service;
  TKeyRead Settings;                 // the values the service writes
  TKeyRead Policy;                   // Group Policy
  TKeyRead PolicyAu;                 // Group Policy, Automatic Updates
  TKeyRead Mdm;                      // the MDM policy store (Intune and other MDM services)
  std::uint32_t RebootRequired = 0;  // as the key opened: 0 present, ErrorFileNotFound absent
  // The registered program's location, checked as /install checks it, with the account that
  // runs /status in the installing account's place. Not checked without a registered program.
  bool LocationChecked = false;
  std::optional<TLocationProblem> LocationProblem;
  int Hour = 0;  // the present local time
  int Minute = 0;
};
