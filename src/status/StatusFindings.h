// What /status reads, as it was read: the service's registration and state, the stored
// active hours, the policy stores of Windows Update and the restart Windows waits for.
// The names are Windows Update's own; README.md names the documentation of each.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// One registry value as it was found.
struct TValueRead {
  enum class TKind { Absent, Dword, OtherType, Refused };
  TKind Kind = TKind::Absent;
  std::uint32_t Number = 0;  // for Dword
  std::uint32_t Type = 0;    // the stored type, for Dword and OtherType
  std::uint32_t Error = 0;   // for Refused: the Win32 error code

  bool IsDword() const { return Kind == TKind::Dword; }
  bool Is(std::uint32_t number) const { return IsDword() && Number == number; }
};

// One key opened for reading and the values read from it, by name.
struct TKeyRead {
  std::string Path;         // below HKLM, as shown to the user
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
  int Hour = 0;                      // the present local time
  int Minute = 0;
};

// Below HKLM, all in the 64-bit view.
inline constexpr const char* SettingsPath = "SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings";
inline constexpr const char* PolicyPath = "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate";
inline constexpr const char* PolicyAuPath =
    "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU";
inline constexpr const char* MdmPath =
    "SOFTWARE\\Microsoft\\PolicyManager\\current\\device\\Update";
inline constexpr const char* RebootRequiredPath =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired";

// The values read from each key, and no others.
inline constexpr const char* SettingsValues[] = {"ActiveHoursStart", "ActiveHoursEnd"};
inline constexpr const char* PolicyValues[] = {
    "SetActiveHours",
    "ActiveHoursStart",
    "ActiveHoursEnd",
    "SetActiveHoursMaxRange",
    "ActiveHoursMaxRange",
    "SetComplianceDeadline",
    "ConfigureDeadlineForQualityUpdates",
    "ConfigureDeadlineForFeatureUpdates",
    "ConfigureDeadlineGracePeriod",
    "ConfigureDeadlineGracePeriodForFeatureUpdates",
    "SetAutoRestartDeadline",
    "AutoRestartDeadlinePeriodInDays",
    "AutoRestartDeadlinePeriodInDaysForFeatureUpdates",
};
inline constexpr const char* PolicyAuValues[] = {
    "AUOptions",
    "AlwaysAutoRebootAtScheduledTime",
    "AlwaysAutoRebootAtScheduledTimeMinutes",
    "ScheduledInstallTime",
    "NoAutoRebootWithLoggedOnUsers",
};
inline constexpr const char* MdmValues[] = {
    "ActiveHoursStart",
    "ActiveHoursEnd",
    "ActiveHoursMaxRange",
    "ConfigureDeadlineForQualityUpdates",
    "ConfigureDeadlineForFeatureUpdates",
    "ConfigureDeadlineGracePeriod",
    "ConfigureDeadlineGracePeriodForFeatureUpdates",
    "AutoRestartDeadlinePeriodInDays",
    "AutoRestartDeadlinePeriodInDaysForFeatureUpdates",
};
