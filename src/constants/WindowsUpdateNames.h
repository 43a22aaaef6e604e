// Where Windows Update keeps what Quiventhalmor writes and what /status reads: the keys
// (below HKLM, without a leading backslash) and the value names, as Windows spells them.
// Microsoft's pages that name each are quoted where /status judges them
// (src/policies/PolicyPredicates.cpp).
#pragma once

#include <cstdint>

#include "os/WinValues.h"

namespace WuNames {

// The active hours a user sets in Settings, the values the service keeps moving.
inline constexpr const char* SettingsKey = "SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings";
inline constexpr const char* ActiveHoursStart = "ActiveHoursStart";
inline constexpr const char* ActiveHoursEnd = "ActiveHoursEnd";
// Beside them, Windows' own switch for "Adjust active hours automatically" (Settings); the
// service only reads it.
inline constexpr const char* SmartActiveHoursState = "SmartActiveHoursState";

// Windows Update keeps these keys in the 64-bit view; a 32-bit exe must ask for it.
// The service reads and writes the settings key; /status only reads, every key.
inline constexpr std::uint32_t SettingsWriteAccess =
    Win::KeyRead | Win::KeyWrite | Win::KeyWow64_64Key;
inline constexpr std::uint32_t ReadAccess = Win::KeyRead | Win::KeyWow64_64Key;

// Group Policy, its Automatic Updates subkey, and the MDM policy store (one value per
// Policy CSP setting of the Update area, under the setting's name).
inline constexpr const char* PolicyKey = "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate";
inline constexpr const char* PolicyAuKey =
    "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU";
inline constexpr const char* MdmKey = "SOFTWARE\\Microsoft\\PolicyManager\\current\\device\\Update";
// Present while Windows Update waits for a restart to finish installing.
inline constexpr const char* RebootRequiredKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired";

// Values of the policy key and the MDM store (ActiveHoursStart and ActiveHoursEnd above
// are spelt the same in both).
inline constexpr const char* SetActiveHours = "SetActiveHours";
inline constexpr const char* SetActiveHoursMaxRange = "SetActiveHoursMaxRange";
inline constexpr const char* ActiveHoursMaxRange = "ActiveHoursMaxRange";
inline constexpr const char* SetComplianceDeadline = "SetComplianceDeadline";
inline constexpr const char* ConfigureDeadlineForQualityUpdates =
    "ConfigureDeadlineForQualityUpdates";
inline constexpr const char* ConfigureDeadlineForFeatureUpdates =
    "ConfigureDeadlineForFeatureUpdates";
inline constexpr const char* ConfigureDeadlineGracePeriod = "ConfigureDeadlineGracePeriod";
inline constexpr const char* ConfigureDeadlineGracePeriodForFeatureUpdates =
    "ConfigureDeadlineGracePeriodForFeatureUpdates";
inline constexpr const char* ConfigureDeadlineNoAutoReboot = "ConfigureDeadlineNoAutoReboot";
inline constexpr const char* ConfigureDeadlineNoAutoRebootForQualityUpdates =
    "ConfigureDeadlineNoAutoRebootForQualityUpdates";
inline constexpr const char* ConfigureDeadlineNoAutoRebootForFeatureUpdates =
    "ConfigureDeadlineNoAutoRebootForFeatureUpdates";
inline constexpr const char* EngagedRestartDeadline = "EngagedRestartDeadline";
inline constexpr const char* EngagedRestartDeadlineForFeatureUpdates =
    "EngagedRestartDeadlineForFeatureUpdates";
inline constexpr const char* SetAutoRestartDeadline = "SetAutoRestartDeadline";
inline constexpr const char* AutoRestartDeadlinePeriodInDays = "AutoRestartDeadlinePeriodInDays";
inline constexpr const char* AutoRestartDeadlinePeriodInDaysForFeatureUpdates =
    "AutoRestartDeadlinePeriodInDaysForFeatureUpdates";
inline constexpr const char* SetEDURestart = "SetEDURestart";
inline constexpr const char* AllowAutoUpdate = "AllowAutoUpdate";
inline constexpr const char* ScheduledInstallDay = "ScheduledInstallDay";
inline constexpr const char* ScheduledInstallTime = "ScheduledInstallTime";

// Values of the Automatic Updates subkey (ScheduledInstallDay and ScheduledInstallTime
// above are spelt the same there).
inline constexpr const char* NoAutoUpdate = "NoAutoUpdate";
inline constexpr const char* AUOptions = "AUOptions";
inline constexpr const char* AlwaysAutoRebootAtScheduledTime = "AlwaysAutoRebootAtScheduledTime";
inline constexpr const char* AlwaysAutoRebootAtScheduledTimeMinutes =
    "AlwaysAutoRebootAtScheduledTimeMinutes";
inline constexpr const char* NoAutoRebootWithLoggedOnUsers = "NoAutoRebootWithLoggedOnUsers";

}  // namespace WuNames
