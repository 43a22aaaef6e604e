// Tests the judgement of /status from findings alone, without the simulated Windows: each
// policy rule at, below and above its thresholds, each switch on, off, missing and of the wrong
// type, the rules that override one another, and the one order of weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "CaseName.h"
#include "constants/ServiceName.h"
#include "constants/WindowsUpdateNames.h"
#include "os/WinValues.h"
#include "policies/PolicyPredicates.h"
#include "policies/PolicyRules.h"
#include "status/SettingsKeyAccess.h"
#include "status/StatusVerdict.h"

namespace {

using namespace WuNames;

constexpr const char* ThisExe = "C:\\Program Files\\Quiventhalmor\\Quiventhalmor.exe";

TValueRead Dword(std::uint32_t number) {
  TValueRead value;
  value.Kind = TValueRead::TKind::Dword;
  value.Type = Win::RegDword;
  value.Number = number;
  return value;
}

TValueRead Refused() {  // a read the registry refused
  TValueRead value;
  value.Kind = TValueRead::TKind::Refused;
  value.Error = Win::ErrorAccessDenied;
  return value;
}

TValueRead Binary() {  // a zero-length REG_BINARY
  TValueRead value;
  value.Kind = TValueRead::TKind::OtherType;
  value.Type = Win::RegBinary;
  return value;
}

// Returns what a protected PC reads: the service runs from this exe, the window 09:00-21:00 is
// stored, it is 09:30 now, and no policy is set.
TStatusReadings Protected() {
  TStatusReadings f;
  f.ServiceName = QuivServiceName;
  f.ThisExe = ThisExe;
  f.Service.Presence = TServiceReading::TPresence::Registered;
  f.Service.State = Win::ServiceRunning;
  f.Service.StartType = Win::ServiceAutoStart;
  f.Service.BinaryPath = std::string("\"") + ThisExe + "\"";
  f.Settings.Path = SettingsKey;
  f.Settings.Values = {{ActiveHoursStart, Dword(9)}, {ActiveHoursEnd, Dword(21)}};
  f.Policies.Gp.Path = PolicyKey;
  f.Policies.Gp.Error = Win::ErrorFileNotFound;
  f.Policies.Au.Path = PolicyAuKey;
  f.Policies.Au.Error = Win::ErrorFileNotFound;
  f.Policies.Mdm.Path = MdmKey;
  f.Policies.Mdm.Error = Win::ErrorFileNotFound;
  f.RebootRequired = Win::ErrorFileNotFound;
  f.Hour = 9;
  f.Minute = 30;
  return f;
}

enum TStore { Gp, Au, Mdm, Settings, Ux };  // Ux: the settings key as the policy rules read it
struct TSet {
  TStore Store;
  const char* Name;
  TValueRead Value;
};

// Returns the protected PC with the given values set.
TStatusReadings With(const std::vector<TSet>& sets) {
  TStatusReadings f = Protected();
  for (const TSet& set : sets) {
    TKeyRead& key = set.Store == Gp    ? f.Policies.Gp
                    : set.Store == Au  ? f.Policies.Au
                    : set.Store == Mdm ? f.Policies.Mdm
                    : set.Store == Ux  ? f.Policies.Ux
                                       : f.Settings;
    key.Error = Win::ErrorSuccess;
    key.Values[set.Name] = set.Value;
  }
  return f;
}

std::string Codes(const TStatusReport& report) {
  std::string codes;
  for (const auto& finding : report.Findings)
    codes += std::string(finding.Code) + "/" + RowOf(finding.Weight).WeightWord + " ";
  return codes;
}

bool HasCode(const TStatusReport& report, const std::string& code, TVerdict weight) {
  return std::any_of(report.Findings.begin(), report.Findings.end(),
                     [&](const TFinding& f) { return f.Code == code && f.Weight == weight; });
}

bool HasAnyCode(const TStatusReport& report, const std::string& code) {
  return std::any_of(report.Findings.begin(), report.Findings.end(),
                     [&](const TFinding& f) { return f.Code == code; });
}

struct TRuleCase {
  const char* Name;
  std::vector<TSet> Sets;
  int ExitCode;
  const char* Code;  // a finding that must be there, with this weight
  TVerdict Weight;
  const char* Absent = nullptr;  // a finding that must not be there, of any weight
};

// Makes gtest show a row by its words, not its bytes.
void PrintTo(const TRuleCase& c, std::ostream* out) { *out << c.Name; }

using V = TVerdict;
const TRuleCase RuleCases[] = {
    {"nothing set", {}, 0, "hours-inside", V::InEffect},
    // Stored hours: the span up to Windows' default maximum of 18, and past it.
    {"a window of 18 hours",
     {{Settings, ActiveHoursEnd, Dword(3)}},
     0,
     "hours-inside",
     V::InEffect},
    {"a window of 19 hours",
     {{Settings, ActiveHoursEnd, Dword(4)}},
     2,
     "hours-invalid",
     V::NotInEffect},
    {"a window of 22 hours",
     {{Settings, ActiveHoursStart, Dword(9)}, {Settings, ActiveHoursEnd, Dword(7)}},
     2,
     "hours-invalid",
     V::NotInEffect},
    {"a window of no hours",
     {{Settings, ActiveHoursEnd, Dword(9)}},
     2,
     "hours-invalid",
     V::NotInEffect},
    {"end hour 23", {{Settings, ActiveHoursEnd, Dword(23)}}, 0, "hours-inside", V::InEffect},
    {"end hour 24", {{Settings, ActiveHoursEnd, Dword(24)}}, 2, "hours-invalid", V::NotInEffect},
    {"start at the present hour",
     {{Settings, ActiveHoursStart, Dword(9)}},
     0,
     "hours-inside",
     V::InEffect},
    {"start an hour later",
     {{Settings, ActiveHoursStart, Dword(10)}, {Settings, ActiveHoursEnd, Dword(22)}},
     2,
     "hours-outside",
     V::NotInEffect},
    {"end at the present hour",
     {{Settings, ActiveHoursStart, Dword(21)}, {Settings, ActiveHoursEnd, Dword(9)}},
     2,
     "hours-outside",
     V::NotInEffect},
    {"a window longer than the policy's range",
     {{Gp, SetActiveHoursMaxRange, Dword(1)},
      {Gp, ActiveHoursMaxRange, Dword(12)},
      {Settings, ActiveHoursEnd, Dword(22)}},
     2,
     "hours-invalid",
     V::NotInEffect},
    // The maximum range: 8 to 18 are documented, and the service needs 12.
    {"range 11",
     {{Gp, SetActiveHoursMaxRange, Dword(1)}, {Gp, ActiveHoursMaxRange, Dword(11)}},
     4,
     "policy-max-range",
     V::PolicyOverride},
    {"range 12",
     {{Gp, SetActiveHoursMaxRange, Dword(1)}, {Gp, ActiveHoursMaxRange, Dword(12)}},
     0,
     "policy-max-range",
     V::InEffect},
    {"range 18", {{Mdm, ActiveHoursMaxRange, Dword(18)}}, 0, "mdm-max-range", V::InEffect},
    {"range 19 taken for 8",
     {{Mdm, ActiveHoursMaxRange, Dword(19)}},
     4,
     "mdm-max-range",
     V::PolicyOverride},
    {"range 19",
     {{Mdm, ActiveHoursMaxRange, Dword(19)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    {"range 99",
     {{Gp, SetActiveHoursMaxRange, Dword(1)}, {Gp, ActiveHoursMaxRange, Dword(99)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    {"range 8", {{Mdm, ActiveHoursMaxRange, Dword(8)}}, 4, "mdm-max-range", V::PolicyOverride},
    {"range 7", {{Mdm, ActiveHoursMaxRange, Dword(7)}}, 4, "value-out-of-range", V::PolicyOverride},
    {"range switch off",
     {{Gp, SetActiveHoursMaxRange, Dword(0)}, {Gp, ActiveHoursMaxRange, Dword(10)}},
     0,
     "hours-inside",
     V::InEffect},
    {"range switch missing",
     {{Gp, ActiveHoursMaxRange, Dword(10)}},
     4,
     "policy-max-range",
     V::PolicyOverride},
    {"range switch of the wrong type",
     {{Gp, SetActiveHoursMaxRange, Binary()}, {Gp, ActiveHoursMaxRange, Dword(12)}},
     4,
     "value-wrong-type",
     V::PolicyOverride},
    // Active hours by policy.
    {"policy hours on",
     {{Gp, SetActiveHours, Dword(1)},
      {Gp, ActiveHoursStart, Dword(8)},
      {Gp, ActiveHoursEnd, Dword(17)}},
     4,
     "policy-active-hours",
     V::PolicyOverride},
    {"policy hours off",
     {{Gp, SetActiveHours, Dword(0)}, {Gp, ActiveHoursStart, Dword(8)}},
     0,
     "hours-inside",
     V::InEffect},
    {"policy hours switch missing",
     {{Gp, ActiveHoursStart, Dword(8)}},
     4,
     "policy-active-hours",
     V::PolicyOverride},
    {"policy hours switch of the wrong type",
     {{Gp, SetActiveHours, Binary()}},
     4,
     "policy-active-hours",
     V::PolicyOverride},
    {"policy hours switch 2",
     {{Gp, SetActiveHours, Dword(2)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    {"MDM hours", {{Mdm, ActiveHoursEnd, Dword(19)}}, 4, "mdm-active-hours", V::PolicyOverride},
    // No auto-restart with logged on users applies only with AUOptions 4.
    {"no auto-restart with AUOptions 4",
     {{Au, NoAutoRebootWithLoggedOnUsers, Dword(1)}, {Au, AUOptions, Dword(4)}},
     4,
     "policy-no-auto-reboot-with-users",
     V::PolicyOverride},
    {"no auto-restart with AUOptions 3",
     {{Au, NoAutoRebootWithLoggedOnUsers, Dword(1)}, {Au, AUOptions, Dword(3)}},
     0,
     "policy-no-auto-reboot-with-users",
     V::InEffect},
    {"no auto-restart with AUOptions 5",
     {{Au, NoAutoRebootWithLoggedOnUsers, Dword(1)}, {Au, AUOptions, Dword(5)}},
     0,
     "policy-no-auto-reboot-with-users",
     V::InEffect},
    {"no auto-restart without AUOptions",
     {{Au, NoAutoRebootWithLoggedOnUsers, Dword(1)}},
     0,
     "policy-no-auto-reboot-with-users",
     V::InEffect},
    {"no auto-restart off",
     {{Au, NoAutoRebootWithLoggedOnUsers, Dword(0)}, {Au, AUOptions, Dword(4)}},
     0,
     "policy-automatic-updates",
     V::InEffect},
    {"no auto-restart of the wrong type",
     {{Au, NoAutoRebootWithLoggedOnUsers, Binary()}, {Au, AUOptions, Dword(4)}},
     4,
     "policy-no-auto-reboot-with-users",
     V::PolicyOverride},
    {"no auto-restart, automatic updates disabled",
     {{Au, NoAutoRebootWithLoggedOnUsers, Dword(1)},
      {Au, AUOptions, Dword(4)},
      {Au, NoAutoUpdate, Dword(1)}},
     0,
     "policy-no-auto-reboot-with-users",
     V::InEffect},
    {"AUOptions 6", {{Au, AUOptions, Dword(6)}}, 4, "value-out-of-range", V::PolicyOverride},
    {"AUOptions 7", {{Au, AUOptions, Dword(7)}}, 0, "policy-automatic-updates", V::InEffect},
    {"AUOptions 8", {{Au, AUOptions, Dword(8)}}, 4, "value-out-of-range", V::PolicyOverride},
    {"no auto-restart with AUOptions 7",
     {{Au, NoAutoRebootWithLoggedOnUsers, Dword(1)}, {Au, AUOptions, Dword(7)}},
     0,
     "policy-no-auto-reboot-with-users",
     V::InEffect},
    {"ScheduledInstallDay 0, every day",
     {{Au, ScheduledInstallDay, Dword(0)}},
     0,
     "policy-automatic-updates",
     V::InEffect},
    {"ScheduledInstallDay 8",
     {{Au, ScheduledInstallDay, Dword(8)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    {"a restart deadline whose switch is missing",
     {{Gp, AutoRestartDeadlinePeriodInDays, Dword(7)}},
     3,
     "restart-deadline-quality",
     V::Deadline},
    {"a restart deadline of 30 days, the CSP's widest",
     {{Gp, SetAutoRestartDeadline, Dword(1)}, {Gp, AutoRestartDeadlinePeriodInDays, Dword(30)}},
     3,
     "restart-deadline-quality",
     V::Deadline},
    {"a restart deadline of 31 days",
     {{Mdm, AutoRestartDeadlinePeriodInDaysForFeatureUpdates, Dword(31)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    {"cart restart by MDM",
     {{Mdm, SetEDURestart, Dword(1)}},
     4,
     "mdm-edu-restart",
     V::PolicyOverride},
    {"cart restart by MDM off", {{Mdm, SetEDURestart, Dword(0)}}, 0, "hours-inside", V::InEffect},
    {"AUOptions 0", {{Au, AUOptions, Dword(0)}}, 4, "value-out-of-range", V::PolicyOverride},
    {"AUOptions 1", {{Au, AUOptions, Dword(1)}}, 0, "policy-automatic-updates", V::InEffect},
    {"automatic updates disabled",
     {{Au, NoAutoUpdate, Dword(1)}},
     0,
     "policy-automatic-updates",
     V::InEffect},
    // Always automatically restart at the scheduled time.
    {"scheduled restart on",
     {{Au, AlwaysAutoRebootAtScheduledTime, Dword(1)}, {Au, AUOptions, Dword(4)}},
     4,
     "policy-scheduled-restart",
     V::PolicyOverride},
    {"scheduled restart without AUOptions 4",
     {{Au, AlwaysAutoRebootAtScheduledTime, Dword(1)}},
     4,
     "policy-scheduled-restart",
     V::PolicyOverride},
    {"scheduled restart off",
     {{Au, AlwaysAutoRebootAtScheduledTime, Dword(0)}},
     0,
     "hours-inside",
     V::InEffect},
    {"scheduled restart of the wrong type",
     {{Au, AlwaysAutoRebootAtScheduledTime, Binary()}},
     4,
     "policy-scheduled-restart",
     V::PolicyOverride},
    {"scheduled restart beside no auto-restart",
     {{Au, AlwaysAutoRebootAtScheduledTime, Dword(1)},
      {Au, NoAutoRebootWithLoggedOnUsers, Dword(1)},
      {Au, AUOptions, Dword(4)}},
     4,
     "policy-scheduled-restart",
     V::InEffect},
    {"scheduled restart minutes 14",
     {{Au, AlwaysAutoRebootAtScheduledTime, Dword(1)},
      {Au, AlwaysAutoRebootAtScheduledTimeMinutes, Dword(14)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    // The compliance deadline weighs as a deadline and overrides the scheduled restart.
    {"deadline on",
     {{Gp, SetComplianceDeadline, Dword(1)}, {Gp, ConfigureDeadlineForQualityUpdates, Dword(7)}},
     3,
     "deadline-quality",
     V::Deadline},
    {"deadline off",
     {{Gp, SetComplianceDeadline, Dword(0)}, {Gp, ConfigureDeadlineForQualityUpdates, Dword(7)}},
     0,
     "hours-inside",
     V::InEffect},
    {"deadline switch missing",
     {{Gp, ConfigureDeadlineForFeatureUpdates, Dword(7)}},
     3,
     "deadline-feature",
     V::Deadline},
    {"deadline switch of the wrong type",
     {{Gp, SetComplianceDeadline, Binary()}, {Gp, ConfigureDeadlineForQualityUpdates, Dword(7)}},
     4,
     "value-wrong-type",
     V::PolicyOverride},
    {"deadline 30 days",
     {{Mdm, ConfigureDeadlineForQualityUpdates, Dword(30)}},
     3,
     "deadline-quality",
     V::Deadline},
    {"deadline 31 days",
     {{Mdm, ConfigureDeadlineForQualityUpdates, Dword(31)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    {"deadline 0 days",
     {{Mdm, ConfigureDeadlineForQualityUpdates, Dword(0)}},
     3,
     "deadline-quality",
     V::Deadline},
    {"grace period 7",
     {{Mdm, ConfigureDeadlineForQualityUpdates, Dword(2)},
      {Mdm, ConfigureDeadlineGracePeriod, Dword(7)}},
     3,
     "deadline-quality",
     V::Deadline},
    {"grace period 8",
     {{Mdm, ConfigureDeadlineForQualityUpdates, Dword(2)},
      {Mdm, ConfigureDeadlineGracePeriod, Dword(8)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    {"deadline over the scheduled restart",
     {{Gp, SetComplianceDeadline, Dword(1)},
      {Gp, ConfigureDeadlineForQualityUpdates, Dword(7)},
      {Au, AlwaysAutoRebootAtScheduledTime, Dword(1)},
      {Au, AUOptions, Dword(4)}},
     3,
     "policy-scheduled-restart",
     V::InEffect},
    {"deadline over no auto-restart",
     {{Gp, SetComplianceDeadline, Dword(1)},
      {Gp, ConfigureDeadlineForQualityUpdates, Dword(7)},
      {Au, NoAutoRebootWithLoggedOnUsers, Dword(1)},
      {Au, AUOptions, Dword(4)}},
     3,
     "policy-no-auto-reboot-with-users",
     V::InEffect},
    {"an MDM deadline leaves the Group Policy scheduled restart",
     {{Mdm, ConfigureDeadlineForQualityUpdates, Dword(7)},
      {Au, AlwaysAutoRebootAtScheduledTime, Dword(1)}},
     4,
     "policy-scheduled-restart",
     V::PolicyOverride},
    // No automatic restart until the deadline and one after it whatever the active hours
    // weighs as a deadline, in either store.
    {"deadline without automatic restarts before it",
     {{Mdm, ConfigureDeadlineForQualityUpdates, Dword(7)},
      {Mdm, ConfigureDeadlineNoAutoReboot, Dword(1)}},
     3,
     "deadline-no-auto-reboot",
     V::Deadline},
    {"Group Policy deadline without automatic restarts before it",
     {{Gp, SetComplianceDeadline, Dword(1)},
      {Gp, ConfigureDeadlineForFeatureUpdates, Dword(7)},
      {Gp, ConfigureDeadlineNoAutoReboot, Dword(1)}},
     3,
     "deadline-no-auto-reboot",
     V::Deadline},
    {"a Group Policy deadline of 0 days",
     {{Gp, SetComplianceDeadline, Dword(1)}, {Gp, ConfigureDeadlineForQualityUpdates, Dword(0)}},
     3,
     "deadline-quality",
     V::Deadline},
    {"deadline with automatic restarts before it",
     {{Mdm, ConfigureDeadlineForQualityUpdates, Dword(7)},
      {Mdm, ConfigureDeadlineNoAutoReboot, Dword(0)}},
     3,
     "deadline-quality",
     V::Deadline},
    // The older restart deadline: 2 to 30 days, and no effect beside the scheduled restart.
    {"restart deadline 2",
     {{Gp, SetAutoRestartDeadline, Dword(1)}, {Gp, AutoRestartDeadlinePeriodInDays, Dword(2)}},
     3,
     "restart-deadline-quality",
     V::Deadline},
    {"restart deadline 1",
     {{Gp, SetAutoRestartDeadline, Dword(1)}, {Gp, AutoRestartDeadlinePeriodInDays, Dword(1)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    {"restart deadline off",
     {{Gp, SetAutoRestartDeadline, Dword(0)}, {Gp, AutoRestartDeadlinePeriodInDays, Dword(7)}},
     0,
     "hours-inside",
     V::InEffect},
    {"restart deadline beside no auto-restart",
     {{Mdm, AutoRestartDeadlinePeriodInDaysForFeatureUpdates, Dword(7)},
      {Au, NoAutoRebootWithLoggedOnUsers, Dword(1)},
      {Au, AUOptions, Dword(4)}},
     4,
     "restart-deadline-feature",
     V::InEffect},
    {"a Group Policy restart deadline for feature updates",
     {{Gp, SetAutoRestartDeadline, Dword(1)},
      {Gp, AutoRestartDeadlinePeriodInDaysForFeatureUpdates, Dword(14)}},
     3,
     "restart-deadline-feature",
     V::Deadline},
    {"an MDM restart deadline for quality updates",
     {{Mdm, AutoRestartDeadlinePeriodInDays, Dword(7)}},
     3,
     "restart-deadline-quality",
     V::Deadline},
    {"an MDM restart deadline for feature updates",
     {{Mdm, AutoRestartDeadlinePeriodInDaysForFeatureUpdates, Dword(30)}},
     3,
     "restart-deadline-feature",
     V::Deadline},
    // A refused read in any policy store leaves the verdict open; a value of another type
    // counts as a policy.
    {"a refused Group Policy value",
     {{Gp, SetActiveHours, Refused()}},
     1,
     "store-unchecked",
     V::Unchecked},
    {"a refused AU value", {{Au, AUOptions, Refused()}}, 1, "store-unchecked", V::Unchecked},
    {"a refused MDM value",
     {{Mdm, AllowAutoUpdate, Refused()}},
     1,
     "store-unchecked",
     V::Unchecked},
    {"AUOptions of the wrong type",
     {{Au, AUOptions, Binary()}},
     4,
     "value-wrong-type",
     V::PolicyOverride},
    {"an MDM range of the wrong type",
     {{Mdm, ActiveHoursMaxRange, Binary()}},
     4,
     "value-wrong-type",
     V::PolicyOverride},
    // MDM AllowAutoUpdate, each documented value and one past them.
    {"AllowAutoUpdate 0", {{Mdm, AllowAutoUpdate, Dword(0)}}, 0, "mdm-auto-update", V::InEffect},
    {"AllowAutoUpdate 1",
     {{Mdm, AllowAutoUpdate, Dword(1)}},
     4,
     "mdm-auto-update",
     V::PolicyOverride},
    {"AllowAutoUpdate 2", {{Mdm, AllowAutoUpdate, Dword(2)}}, 0, "mdm-auto-update", V::InEffect},
    {"AllowAutoUpdate 3",
     {{Mdm, AllowAutoUpdate, Dword(3)}, {Mdm, ScheduledInstallTime, Dword(3)}},
     4,
     "mdm-scheduled-restart",
     V::PolicyOverride},
    // 4 gives 2's restart text ("automatically restarted when the device is not actively
    // being used"), so it gets 2's verdict.
    {"AllowAutoUpdate 4", {{Mdm, AllowAutoUpdate, Dword(4)}}, 0, "mdm-auto-update", V::InEffect},
    {"AllowAutoUpdate 5", {{Mdm, AllowAutoUpdate, Dword(5)}}, 0, "mdm-auto-update", V::InEffect},
    {"AllowAutoUpdate 6",
     {{Mdm, AllowAutoUpdate, Dword(6)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    {"AllowAutoUpdate 3 under an MDM deadline",
     {{Mdm, AllowAutoUpdate, Dword(3)}, {Mdm, ConfigureDeadlineForFeatureUpdates, Dword(5)}},
     3,
     "mdm-auto-update",
     V::InEffect},
    // The cart restart.
    {"cart restart on", {{Mdm, SetEDURestart, Dword(1)}}, 4, "mdm-edu-restart", V::PolicyOverride},
    {"cart restart off", {{Mdm, SetEDURestart, Dword(0)}}, 0, "hours-inside", V::InEffect},
    {"cart restart by Group Policy",
     {{Gp, SetEDURestart, Dword(1)}},
     4,
     "policy-edu-restart",
     V::PolicyOverride},
    // Windows' own adjustment of the active hours: off at 0, on at 1 and whatever else it holds.
    {"SmartActiveHoursState 0",
     {{Ux, SmartActiveHoursState, Dword(0)}},
     0,
     "hours-inside",
     V::InEffect},
    {"SmartActiveHoursState 1",
     {{Ux, SmartActiveHoursState, Dword(1)}},
     2,
     "hours-adjusted-by-windows",
     V::NotInEffect},
    {"SmartActiveHoursState 2",
     {{Ux, SmartActiveHoursState, Dword(2)}},
     2,
     "hours-adjusted-by-windows",
     V::NotInEffect},
    {"SmartActiveHoursState of another type",
     {{Ux, SmartActiveHoursState, Binary()}},
     2,
     "hours-adjusted-by-windows",
     V::NotInEffect},
    {"SmartActiveHoursState refused",
     {{Ux, SmartActiveHoursState, Refused()}},
     1,
     "hours-adjusted-unchecked",
     V::Unchecked},
    {"SmartActiveHoursState 1 under a policy's hours",
     {{Ux, SmartActiveHoursState, Dword(1)},
      {Mdm, ActiveHoursStart, Dword(8)},
      {Mdm, ActiveHoursEnd, Dword(17)}},
     4,
     "hours-adjusted-by-windows",
     V::NotInEffect},
    // The Windows 11 options of each kind's deadline count only beside the deadline of their
    // own kind.
    {"no auto-reboot for quality updates beside their deadline",
     {{Mdm, ConfigureDeadlineNoAutoRebootForQualityUpdates, Dword(1)},
      {Mdm, ConfigureDeadlineForQualityUpdates, Dword(5)}},
     3,
     "deadline-no-auto-reboot-quality",
     V::Deadline},
    {"no auto-reboot for feature updates beside their deadline",
     {{Mdm, ConfigureDeadlineNoAutoRebootForFeatureUpdates, Dword(1)},
      {Mdm, ConfigureDeadlineForFeatureUpdates, Dword(5)}},
     3,
     "deadline-no-auto-reboot-feature",
     V::Deadline},
    {"no auto-reboot for feature updates beside the quality deadline",
     {{Mdm, ConfigureDeadlineNoAutoRebootForFeatureUpdates, Dword(1)},
      {Mdm, ConfigureDeadlineForQualityUpdates, Dword(5)}},
     3,
     "deadline-quality",
     V::Deadline,
     "deadline-no-auto-reboot-feature"},
    {"no auto-reboot for feature updates off",
     {{Mdm, ConfigureDeadlineNoAutoRebootForFeatureUpdates, Dword(0)},
      {Mdm, ConfigureDeadlineForFeatureUpdates, Dword(5)}},
     3,
     "deadline-feature",
     V::Deadline},
    {"no auto-reboot for feature updates 2",
     {{Mdm, ConfigureDeadlineNoAutoRebootForFeatureUpdates, Dword(2)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    // The engaged restart's deadline: 2 to 30 days, 0 for none, and overridden by other
    // policies.
    {"engaged restart deadline 2",
     {{Mdm, EngagedRestartDeadline, Dword(2)}},
     3,
     "engaged-restart-deadline-quality",
     V::Deadline},
    {"engaged restart deadline 30 for feature updates",
     {{Mdm, EngagedRestartDeadlineForFeatureUpdates, Dword(30)}},
     3,
     "engaged-restart-deadline-feature",
     V::Deadline},
    {"engaged restart deadline 0",
     {{Mdm, EngagedRestartDeadline, Dword(0)}},
     0,
     "engaged-restart-deadline-quality",
     V::InEffect},
    {"engaged restart deadline 1",
     {{Mdm, EngagedRestartDeadline, Dword(1)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    {"engaged restart deadline 31",
     {{Mdm, EngagedRestartDeadlineForFeatureUpdates, Dword(31)}},
     4,
     "value-out-of-range",
     V::PolicyOverride},
    {"engaged restart deadline beside a restart deadline",
     {{Mdm, EngagedRestartDeadline, Dword(7)}, {Mdm, AutoRestartDeadlinePeriodInDays, Dword(7)}},
     3,
     "engaged-restart-deadline-quality",
     V::InEffect},
    {"engaged restart deadline beside only a feature restart deadline",
     {{Mdm, EngagedRestartDeadline, Dword(7)},
      {Mdm, AutoRestartDeadlinePeriodInDaysForFeatureUpdates, Dword(7)}},
     3,
     "engaged-restart-deadline-quality",
     V::InEffect},
    {"feature engaged restart deadline beside only a quality restart deadline",
     {{Mdm, EngagedRestartDeadlineForFeatureUpdates, Dword(7)},
      {Mdm, AutoRestartDeadlinePeriodInDays, Dword(7)}},
     3,
     "engaged-restart-deadline-feature",
     V::InEffect},
    {"engaged restart deadline beside a compliance deadline",
     {{Mdm, EngagedRestartDeadlineForFeatureUpdates, Dword(7)},
      {Mdm, ConfigureDeadlineForFeatureUpdates, Dword(7)}},
     3,
     "engaged-restart-deadline-feature",
     V::InEffect},
    {"engaged restart deadline beside no auto-restart",
     {{Mdm, EngagedRestartDeadline, Dword(7)},
      {Au, NoAutoRebootWithLoggedOnUsers, Dword(1)},
      {Au, AUOptions, Dword(4)}},
     4,
     "engaged-restart-deadline-quality",
     V::InEffect},
};

class EachRuleAtBelowAndAboveItsThresholds : public ::testing::TestWithParam<TRuleCase> {};

TEST_P(EachRuleAtBelowAndAboveItsThresholds, GivesItsExitCodeAndFinding) {
  const TRuleCase& c = GetParam();
  const TStatusReport report = JudgeStatus(With(c.Sets));
  EXPECT_EQ(report.ExitCode(), c.ExitCode) << report.Text();
  EXPECT_TRUE(HasCode(report, c.Code, c.Weight)) << Codes(report);
  if (c.Absent != nullptr) {
    EXPECT_FALSE(HasAnyCode(report, c.Absent)) << Codes(report);
  }
}

INSTANTIATE_TEST_SUITE_P(StatusRules, EachRuleAtBelowAndAboveItsThresholds,
                         ::testing::ValuesIn(RuleCases),
                         [](const auto& row) { return CaseName(row.param.Name); });

const char* StoreName(TPolicyStore store) {
  switch (store) {
    case TPolicyStore::Gp:
      return "S::Gp";
    case TPolicyStore::Au:
      return "S::Au";
    case TPolicyStore::Mdm:
      return "S::Mdm";
    default:
      return "S::Ux";
  }
}

TPolicyStore PolicyStoreOf(TStore store) {
  switch (store) {
    case Gp:
      return TPolicyStore::Gp;
    case Au:
      return TPolicyStore::Au;
    case Mdm:
      return TPolicyStore::Mdm;
    default:
      return TPolicyStore::Ux;
  }
}

// Each rule has a row in RuleCases that gives its finding at the rule's weight, and each second
// code has one at its own weight, so a rule added to the table without a row here fails.
TEST(StatusRules, EveryRuleHasARowAtItsWeight) {
  const auto setsIn = [](const TRuleCase& c, TPolicyStore store) {
    return std::any_of(c.Sets.begin(), c.Sets.end(), [&](const TSet& set) {
      return set.Store != Settings && PolicyStoreOf(set.Store) == store;
    });
  };
  const auto rowFor = [&](const char* code, V weight, TPolicyStore store) {
    return std::any_of(std::begin(RuleCases), std::end(RuleCases), [&](const TRuleCase& c) {
      return std::string(c.Code) == code && c.Weight == weight && setsIn(c, store);
    });
  };
  for (const TRuleRow& rule : PolicyRules()) {
    EXPECT_TRUE(rowFor(rule.Code, rule.Weight, rule.Store))
        << "RuleCases lacks a row setting a value in " << StoreName(rule.Store) << " that gives "
        << rule.Code << " with the weight " << RowOf(rule.Weight).WeightWord;
    if (rule.OtherCode != nullptr) {
      EXPECT_TRUE(rowFor(rule.OtherCode, rule.OtherWeight, rule.Store))
          << "RuleCases lacks a row setting a value in " << StoreName(rule.Store) << " that gives "
          << rule.OtherCode << " with the weight " << RowOf(rule.OtherWeight).WeightWord;
    }
  }
}

// Every value a rule of a policy store reads has a row in Ranges[] of src/policies/PolicyTable.cpp,
// or one in Unranged[] where the pages give no range. Without its range row a value outside the
// documented ones would never be reported. The settings key that Windows Update keeps is no
// policy store and has no ranges.
TEST(StatusRules, EveryValueARuleReadsHasItsRangeRow) {
  const auto ranged = [](TPolicyStore store) {
    const auto rules = PolicyRules();
    return std::any_of(rules.begin(), rules.end(), [&](const TRuleRow& rule) {
      return rule.Store == store && std::string(rule.Code) == "value-out-of-range";
    });
  };
  const auto listed = [](TPolicyStore store, const std::string& name) {
    const auto ranges = PolicyRanges();
    const auto unranged = PolicyUnranged();
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const TRangeRow& r) { return r.Store == store && r.Name == name; }) ||
           std::any_of(unranged.begin(), unranged.end(),
                       [&](const TUnrangedRow& r) { return r.Store == store && r.Name == name; });
  };
  for (const TRuleRow& rule : PolicyRules()) {
    if (!ranged(rule.Store)) continue;
    for (const char* name : rule.Values) {
      if (name == nullptr) break;
      if (rule.Store == TPolicyStore::Mdm && PolicyRule::GroupPolicySwitch(name)) continue;
      EXPECT_TRUE(listed(rule.Store, name))
          << "Ranges[] in src/policies/PolicyTable.cpp lacks the row {" << StoreName(rule.Store)
          << ", " << name << ", ...} for the rule " << rule.Code;
    }
  }
}

// The options that shape a deadline decide nothing without it, and the PC stays protected:
// ConfigureDeadlineNoAutoReboot needs a deadline in its own store, and each MDM option of one
// kind needs the deadline of that kind.
struct TSwitchCase {
  const char* Name;
  std::vector<TSet> Sets;
};

void PrintTo(const TSwitchCase& c, std::ostream* out) { *out << c.Name; }

const TSwitchCase NoDeadlineCases[] = {
    {"Group Policy without a deadline", {{Gp, ConfigureDeadlineNoAutoReboot, Dword(1)}}},
    {"MDM without a deadline", {{Mdm, ConfigureDeadlineNoAutoReboot, Dword(1)}}},
    {"Group Policy with its deadline switched off",
     {{Gp, SetComplianceDeadline, Dword(0)},
      {Gp, ConfigureDeadlineForQualityUpdates, Dword(7)},
      {Gp, ConfigureDeadlineNoAutoReboot, Dword(1)}}},
    {"MDM quality option without a quality deadline",
     {{Mdm, ConfigureDeadlineNoAutoRebootForQualityUpdates, Dword(1)}}},
    {"MDM feature option without a feature deadline",
     {{Mdm, ConfigureDeadlineNoAutoRebootForFeatureUpdates, Dword(1)}}},
};

class DeadlineNoAutoRebootWithoutADeadline : public ::testing::TestWithParam<TSwitchCase> {};

TEST_P(DeadlineNoAutoRebootWithoutADeadline, LeavesThePcProtected) {
  const TStatusReport report = JudgeStatus(With(GetParam().Sets));
  EXPECT_EQ(report.ExitCode(), 0) << report.Text();
  EXPECT_FALSE(std::any_of(report.Findings.begin(), report.Findings.end(), [](const TFinding& f) {
    return f.Weight == V::Deadline;
  })) << Codes(report);
}

INSTANTIATE_TEST_SUITE_P(StatusRules, DeadlineNoAutoRebootWithoutADeadline,
                         ::testing::ValuesIn(NoDeadlineCases),
                         [](const auto& row) { return CaseName(row.param.Name); });

// When both stores set a maximum range, the fewer hours count, whichever store sets them;
// Group Policy's range counts only with its switch on. Below the service's 12 hours the stored
// window is invalid because of the policy, and it weighs as the policy does.
TEST(StatusRules, TheFewerHoursOfTheTwoStoresMaximumRangesCount) {
  const struct {
    const char* Name;
    std::initializer_list<TSet> Sets;
    std::uint32_t Longest;
    V HoursWeight;
  } cases[] = {
      {"Group Policy 10, MDM 16",
       {{Gp, SetActiveHoursMaxRange, Dword(1)},
        {Gp, ActiveHoursMaxRange, Dword(10)},
        {Mdm, ActiveHoursMaxRange, Dword(16)}},
       10,
       V::PolicyOverride},
      {"Group Policy 16, MDM 10",
       {{Gp, SetActiveHoursMaxRange, Dword(1)},
        {Gp, ActiveHoursMaxRange, Dword(16)},
        {Mdm, ActiveHoursMaxRange, Dword(10)}},
       10,
       V::PolicyOverride},
      {"Group Policy 11 switched off, MDM 16",
       {{Gp, SetActiveHoursMaxRange, Dword(0)},
        {Gp, ActiveHoursMaxRange, Dword(11)},
        {Mdm, ActiveHoursMaxRange, Dword(16)}},
       16,
       V::InEffect},
      {"Group Policy 14, MDM 13",
       {{Gp, SetActiveHoursMaxRange, Dword(1)},
        {Gp, ActiveHoursMaxRange, Dword(14)},
        {Mdm, ActiveHoursMaxRange, Dword(13)}},
       13,
       V::InEffect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TStatusReadings f = With(c.Sets);
    EXPECT_EQ(MaxActiveHoursRange(f.Policies), c.Longest);
    const TStatusReport report = JudgeStatus(f);
    const auto hours =
        std::find_if(report.Findings.begin(), report.Findings.end(),
                     [](const TFinding& x) { return x.Text.rfind("Stored", 0) == 0; });
    ASSERT_NE(hours, report.Findings.end());
    EXPECT_EQ(hours->Weight, c.HoursWeight) << hours->Text;
    if (c.HoursWeight != V::InEffect) {
      EXPECT_NE(hours->Text.find("not 1 to " + std::to_string(c.Longest)), std::string::npos)
          << hours->Text;
      EXPECT_EQ(report.ExitCode(), 4);
    }
  }
}

TEST(StatusRules, PolicyCauseOutweighsFixableOutweighsUncheckedOutweighsDeadline) {
  const auto finding = [](const char* code, V weight) {
    return TFinding{code, weight, "", {}, code, std::string("cause ") + code};
  };
  const struct {
    std::vector<TFinding> Findings;
    int ExitCode;
    const char* Cause;
  } cases[] = {
      {{finding("a", V::InEffect)}, 0, ""},
      {{finding("a", V::Deadline), finding("b", V::InEffect)}, 3, "cause a"},
      {{finding("a", V::Deadline), finding("b", V::Unchecked)}, 1, "cause b"},
      {{finding("a", V::NotInEffect), finding("b", V::Unchecked)}, 2, "cause a"},
      {{finding("a", V::NotInEffect), finding("b", V::PolicyOverride), finding("c", V::Deadline)},
       4,
       "cause b"},
      {{finding("a", V::PolicyOverride), finding("b", V::PolicyOverride)},
       4,
       "cause a"},  // the first leads
  };
  for (const auto& c : cases) {
    const TStatusReport report = ReportOf(c.Findings);
    EXPECT_EQ(report.ExitCode(), c.ExitCode);
    EXPECT_EQ(report.Cause, c.Cause);
  }
}

TEST(StatusRules, TheLinesSayWhatWasFoundInWords) {
  const struct {
    std::initializer_list<TSet> Sets;
    const char* Line;
  } cases[] = {
      {{{Gp, SetComplianceDeadline, Dword(1)},
        {Gp, ConfigureDeadlineForQualityUpdates, Dword(1)},
        {Gp, ConfigureDeadlineGracePeriod, Dword(1)}},
       "Group Policy sets a deadline for quality updates: 1 day "
       "(ConfigureDeadlineForQualityUpdates), grace "
       "period 1 day (ConfigureDeadlineGracePeriod): after them Windows restarts regardless of "
       "active hours."},
      {{{Gp, SetActiveHours, Dword(1)}},
       "Group Policy sets the active hours (SetActiveHours 1, ActiveHoursStart missing, "
       "ActiveHoursEnd "
       "missing): Windows goes by those, not by the service's."},
      {{{Au, AlwaysAutoRebootAtScheduledTime, Dword(1)}, {Au, AUOptions, Dword(3)}},
       "Group Policy restarts the computer a few minutes after Windows Update installs updates "
       "(AlwaysAutoRebootAtScheduledTime 1, AUOptions 3), whatever the active hours."},
      {{{Au, AlwaysAutoRebootAtScheduledTime, Dword(1)},
        {Au, AUOptions, Dword(4)},
        {Au, ScheduledInstallTime, Dword(3)},
        {Au, AlwaysAutoRebootAtScheduledTimeMinutes, Dword(15)}},
       "Group Policy restarts the computer 15 minutes after Windows Update installs updates at the "
       "scheduled "
       "time (AlwaysAutoRebootAtScheduledTime 1, AUOptions 4, ScheduledInstallTime 3, "
       "AlwaysAutoRebootAtScheduledTimeMinutes 15), whatever the active hours."},
      {{{Settings, ActiveHoursEnd, Dword(30)}},
       "Stored active hours (HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings, 64-bit view): "
       "ActiveHoursStart 9, ActiveHoursEnd 30 (no hour): not both hours from 0 to 23, so "
       "Windows "
       "does not go by them."},
      {{{Gp, SetComplianceDeadline, Binary()}},
       "Group Policy (HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate): "
       "SetComplianceDeadline "
       "REG_BINARY is not the REG_DWORD Microsoft documents; /status takes it for on and cannot "
       "count it as "
       "protection."},
  };
  for (const auto& c : cases) {
    const TStatusReport report = JudgeStatus(With(c.Sets));
    EXPECT_TRUE(std::any_of(report.Findings.begin(), report.Findings.end(),
                            [&](const TFinding& finding) { return finding.Text == c.Line; }))
        << "no line:\n"
        << c.Line << "\nin:\n"
        << report.Text();
  }
}

}  // namespace

namespace {

// The dialog shows the verdict and what to do first, then each finding after a blank line. It
// breaks a registry path only after a backslash, into pieces that a narrow box still holds.
TEST(StatusRules, TheDialogBreaksRegistryPathsOnlyBetweenNames) {
  TStatusReadings f = Protected();
  f.Policies.Au.Error = Win::ErrorAccessDenied;
  f.Policies.Gp.Error = Win::ErrorSuccess;
  f.Policies.Gp.Values[SetActiveHoursMaxRange] = Binary();
  const TStatusReport report = JudgeStatus(f);
  const std::string text = report.DialogText();
  EXPECT_EQ(text.rfind("Not in effect because of a policy: SetActiveHoursMaxRange holds a value "
                       "Microsoft does not document.\r\nStarting the service does not change this",
                       0),
            0u)
      << text;
  std::string word;
  for (const char c : text + " ") {
    if (c == ' ' || c == '\r' || c == '\n') {
      EXPECT_LE(word.size(), 40u) << word;
      word.clear();
    } else {
      word += c;
    }
  }
  std::string joined = text;
  for (std::size_t at; (at = joined.find("\\\r\n")) != std::string::npos;) joined.erase(at + 1, 2);
  for (const char* path : {SettingsKey, PolicyKey, PolicyAuKey})
    EXPECT_NE(joined.find(std::string("HKLM\\") + path), std::string::npos) << path << "\n" << text;
  EXPECT_EQ(joined.find("\r\n\r\n\r\n"), std::string::npos);
}

// The settings key's access list is answered as Windows answers a request by LocalSystem's
// token. The entries count in sequence: a deny of any right asked for refuses, allows add up,
// and what no entry allows stays refused. No list grants all, and an empty list grants nothing.
// Inherit-only entries and other accounts' entries do not count.
TEST(StatusRules, TheSettingsKeysListAnswersAsWindowsWould) {
  const std::vector<std::string> system = {"S-1-5-18", "S-1-5-32-544", "S-1-1-0", "S-1-5-11"};
  constexpr std::uint32_t Wanted = Win::KeyRead | Win::KeyWrite;
  using E = Os::TAccessEntry;
  const E allowAll{Win::AccessAllowedAceType, 0, Win::KeyAllAccess, "S-1-5-18"};
  const struct {
    const char* Name;
    Os::TFileSecurity Security;
    bool Granted;
    int DenyingEntry;
    std::uint32_t Missing;
  } cases[] = {
      {"no list", {"S-1-5-32-544", false, {}}, true, -1, 0},
      {"an empty list", {"S-1-5-32-544", true, {}}, false, -1, Wanted},
      {"SYSTEM full control", {"S-1-5-32-544", true, {allowAll}}, true, -1, 0},
      {"Everyone denied KEY_SET_VALUE first",
       {"S-1-5-32-544",
        true,
        {{Win::AccessDeniedAceType, 0, Win::KeySetValue, "S-1-1-0"}, allowAll}},
       false,
       0,
       Win::KeySetValue},
      {"a deny after the allow that granted all",
       {"S-1-5-32-544",
        true,
        {allowAll, {Win::AccessDeniedAceType, 0, Win::KeySetValue, "S-1-1-0"}}},
       true,
       -1,
       0},
      // "How DACLs Control Access to an Object": "The system examines each ACE in sequence";
      // a deny stops the check only for "any of the requested access rights" still wanted,
      // and KEY_SET_VALUE was granted by the entry before it.
      {"KEY_SET_VALUE allowed to SYSTEM, then denied to Everyone, then the rest allowed",
       {"S-1-5-32-544",
        true,
        {{Win::AccessAllowedAceType, 0, Win::KeySetValue, "S-1-5-18"},
         {Win::AccessDeniedAceType, 0, Win::KeySetValue, "S-1-1-0"},
         allowAll}},
       true,
       -1,
       0},
      // A generic right is mapped to the key's rights before the check.
      {"SYSTEM granted only GENERIC_ALL",
       {"S-1-5-32-544", true, {{Win::AccessAllowedAceType, 0, Win::GenericAll, "S-1-5-18"}}},
       true,
       -1,
       0},
      {"a denied generic write",
       {"S-1-5-32-544",
        true,
        {{Win::AccessDeniedAceType, 0, Win::GenericWrite, "S-1-5-32-544"}, allowAll}},
       false,
       0,
       Win::KeyWrite},
      {"an inherit-only deny",
       {"S-1-5-32-544",
        true,
        {{Win::AccessDeniedAceType, Win::InheritOnlyAce, Win::KeySetValue, "S-1-1-0"}, allowAll}},
       true,
       -1,
       0},
      {"another account's deny",
       {"S-1-5-32-544",
        true,
        {{Win::AccessDeniedAceType, 0, Win::KeySetValue, "S-1-5-4"}, allowAll}},
       true,
       -1,
       0},
      {"reading only",
       {"S-1-5-32-544", true, {{Win::AccessAllowedAceType, 0, Win::KeyRead, "S-1-5-18"}}},
       false,
       -1,
       Win::KeySetValue | Win::KeyCreateSubKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TAccessAnswer answer = AnswerOf(c.Security, system, Wanted);
    EXPECT_EQ(answer.Granted, c.Granted);
    EXPECT_EQ(answer.DenyingEntry, c.DenyingEntry);
    EXPECT_EQ(answer.Missing, c.Missing);
  }
}

// Each finding about a stopped or marked service has its own words and weight, and one of them
// leads. A DeleteFlag of 0 is no mark; any other number counts as one, the reading that claims
// no protection.
TEST(StatusRules, TheServicesStopsAndMarkInTheirOwnWords) {
  constexpr int NoFlag = -1;
  const struct {
    const char* Name;
    std::uint32_t State;
    std::uint32_t Win32;
    int DeleteFlag;  // NoFlag: the service's key holds none
    bool Unwritable;
    const char* Leading;  // null: nothing leads, the service is in effect
    int ExitCode;
  } cases[] = {
      {"never started since boot", Win::ServiceStopped, 1077, NoFlag, false, "service-stopped", 2},
      {"its process ended", Win::ServiceStopped, 1067, NoFlag, false, "service-stopped", 2},
      {"marked while it runs", Win::ServiceRunning, 0, 1, false, "service-marked-for-deletion", 2},
      {"DeleteFlag 0 is no mark", Win::ServiceRunning, 0, 0, false, nullptr, 0},
      {"DeleteFlag 2 counts as a mark", Win::ServiceRunning, 0, 2, false,
       "service-marked-for-deletion", 2},
      {"marked and stopped: the stop leads", Win::ServiceStopped, 0, 1, false, "service-stopped",
       2},
      {"its process ended on a key it may not write", Win::ServiceStopped, 1067, NoFlag, true,
       "settings-key-not-writable", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TStatusReadings f = Protected();
    f.Service.State = c.State;
    if (c.State == Win::ServiceStopped) f.Service.Win32ExitCode = c.Win32;
    if (c.DeleteFlag != NoFlag)
      f.Service.Key.Values["DeleteFlag"] = Dword(static_cast<std::uint32_t>(c.DeleteFlag));
    f.SettingsAccess.Path = SettingsKey;
    f.SettingsAccess.Security = {"S-1-5-32-544", true, {}};
    if (!c.Unwritable)
      f.SettingsAccess.Security.Dacl = {
          {Win::AccessAllowedAceType, 0, Win::KeyAllAccess, "S-1-5-18"}};
    const TStatusReport report = JudgeStatus(f);
    EXPECT_EQ(report.ExitCode(), c.ExitCode) << report.Text();
    const TWeighing weighing = Weigh(report.Findings);
    if (c.Leading == nullptr) {
      EXPECT_EQ(weighing.Leading, nullptr) << report.Text();
      continue;
    }
    ASSERT_NE(weighing.Leading, nullptr);
    EXPECT_EQ(std::string(weighing.Leading->Code), c.Leading) << report.Text();
  }
}

}  // namespace
