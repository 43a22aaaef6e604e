// The decision table of /status as rows of data (PolicyRules.h), each with the Microsoft text it
// follows; the documented values of every setting the rules weigh; and the one loop that applies
// the rows. The predicates are in PolicyPredicates.cpp, whose head lists the pages.
#include <algorithm>
#include <iterator>
#include <string>

#include "constants/WindowNumbers.h"
#include "constants/WindowsUpdateNames.h"
#include "policies/PolicyPredicates.h"

using namespace WuNames;
using namespace PolicyRule;

namespace {

using V = TVerdict;
using S = TPolicyStore;

constexpr const char* ReadingSource = "none: a read that was refused";
constexpr const char* RangeSource = "the documented values";

constexpr const char* ActiveHoursGpSource =
    "[Restarts], \"Configuring active hours with Group Policy\"";
constexpr const char* ActiveHoursGpQuote =
    "When the policy is enabled, you can set the start and end times for active hours. ... This "
    "policy has no effect if the No auto-restart with logged on users for scheduled automatic "
    "updates installations or Always automatically restart at the scheduled time policies are "
    "enabled.";
constexpr const char* ActiveHoursMdmSource = "[CSP], Update/ActiveHoursStart";
constexpr const char* ActiveHoursMdmQuote =
    "Allows the IT admin (when used with Update/ActiveHoursEnd) to manage a range of hours where "
    "update reboots are not scheduled.";
constexpr const char* MaxRangeSource = "[CSP], Update/ActiveHoursMaxRange";
constexpr const char* MaxRangeQuote =
    "This value sets max number of active hours from start time. Supported values are 8-18. The "
    "default value is 18 (hours).";
constexpr const char* AutomaticUpdatesSource = "[Settings], \"Configure Automatic Updates\"";
constexpr const char* AutomaticUpdatesQuote =
    "7: Notify for install and notify for restart. (Windows Server 2016 and later only); and "
    "[Restarts], \"Limit restart delays\": After an update is installed, Windows 10 attempts "
    "automatic restart outside of active hours.";
constexpr const char* NoAutoRebootSource = "[Restarts], \"Delay automatic reboot\"";
constexpr const char* NoAutoRebootQuote =
    "No auto-restart with logged on users for scheduled automatic updates installations prevents "
    "automatic restart when a user is signed in. ... This policy only applies when Configure "
    "Automatic Updates is set to option 4-Auto download and schedule the install. ... Devices "
    "that do not have locally logged on users, or active RDP sessions, will be restarted.";
constexpr const char* ScheduledRestartSource = "[Restarts], \"Schedule update installation\"";
constexpr const char* ScheduledRestartQuote =
    "Always automatically restart at the scheduled time forces a restart after the specified "
    "installation time; it has no effect if the No auto-restart with logged on users for "
    "scheduled automatic updates installations policy is enabled ([Restarts], \"Group Policy "
    "settings for restart\").";
constexpr const char* CartRestartSource = "[CSP], Update/SetEDURestart";
constexpr const char* CartRestartQuote =
    "For devices in a cart, this policy skips all restart checks to ensure that the reboot will "
    "happen at ScheduledInstallTime.";
constexpr const char* AllowAutoUpdateSource = "[CSP], Update/AllowAutoUpdate";
constexpr const char* MdmScheduledQuote =
    "3 – Auto install and restart at a specified time. ... If no day and time are specified, the "
    "default is 3 AM daily.";
constexpr const char* MdmAutoUpdateQuote =
    "1 – ... The end-user has up to seven days to schedule the restart and after that, a restart "
    "of the device is forced. 2 (default) – ... If a restart is required, then the device is "
    "automatically restarted when the device is not actively being used. This is the default "
    "behavior for unmanaged devices. 4 – ... If a restart is required, then the device is "
    "automatically restarted when the device is not actively being used. This setting option "
    "also sets the end-user control panel to read-only.";
constexpr const char* DeadlineSource = "[CSP], Update/ConfigureDeadlineForQualityUpdates";
constexpr const char* DeadlineQuote =
    "Updates and restarts will occur regardless of active hours and the user will not be able to "
    "reschedule; [Deadlines]: Once the effective deadline is reached, the device tries to restart "
    "during active hours; [ADMX]: This policy will override ... Configure Automatic Updates.";
constexpr const char* NoAutoRebootDeadlineSource = "[CSP], Update/ConfigureDeadlineNoAutoReboot";
constexpr const char* NoAutoRebootDeadlineQuote =
    "If enabled (when used with Update/ConfigureDeadlineForFeatureUpdates or "
    "Update/ConfigureDeadlineForQualityUpdates), devices will not automatically restart outside "
    "of active hours until the deadline is reached.";
constexpr const char* RestartDeadlineSource = "[CSP], Update/AutoRestartDeadlinePeriodInDays";
constexpr const char* RestartDeadlineQuote =
    "The reboot is prioritized over any configured Active Hours and any existing system and user "
    "busy checks. ... If any of the following two policies are enabled, this policy has no "
    "effect: 1. No auto-restart with logged on users for scheduled automatic updates "
    "installations. 2. Always automatically restart at scheduled time.";

constexpr const char* WindowsAdjustsSource =
    "none: no Microsoft page says where Windows keeps \"Adjust active hours automatically\"";
constexpr const char* NoAutoRebootOfKindSource =
    "[CSP], Update/ConfigureDeadlineNoAutoRebootForQualityUpdates and "
    "Update/ConfigureDeadlineNoAutoRebootForFeatureUpdates";
constexpr const char* NoAutoRebootOfKindQuote =
    "You can set the device to delay restarting until both the deadline and grace period have "
    "expired. ... Once the deadline has passed, restarts will occur regardless of active hours, "
    "and users won't be able to reschedule.";
constexpr const char* EngagedRestartSource =
    "[CSP], Update/EngagedRestartDeadline and Update/EngagedRestartDeadlineForFeatureUpdates";
constexpr const char* EngagedRestartQuote =
    "You can specify the deadline in days before automatically scheduling and executing a "
    "pending restart regardless of active hours. The deadline can be set between 2 and 30 days "
    "from the time the restart becomes pending. ... If you don't specify a deadline or if the "
    "deadline is set to 0, the PC won't automatically restart ... Enabling any of the following "
    "policies will override the above policy: 1. No auto-restart with logged-on users for "
    "scheduled automatic updates installations 1. Always automatically restart at scheduled "
    "time. 1. Specify deadline before auto-restart for update installation.";

// The decision table, in the order its lines appear in the report.
constexpr TRuleRow Rules[] = {
    {"hours-adjusted-by-windows",
     S::Ux,
     {SmartActiveHoursState},
     V::NotInEffect,
     WindowsAdjustsSource,
     "",
     WindowsAdjustsHours,
     "hours-adjusted-unchecked",
     V::Unchecked},
    {"store-unchecked", S::Gp, {}, V::Unchecked, ReadingSource, "", Refusals},
    {"store-unchecked", S::Au, {}, V::Unchecked, ReadingSource, "", Refusals},
    {"store-unchecked", S::Mdm, {}, V::Unchecked, ReadingSource, "", Refusals},
    {"value-out-of-range",
     S::Gp,
     {},
     V::PolicyOverride,
     RangeSource,
     "",
     OutsideTheirRanges,
     "value-wrong-type",
     V::PolicyOverride},
    {"value-out-of-range",
     S::Au,
     {},
     V::PolicyOverride,
     RangeSource,
     "",
     OutsideTheirRanges,
     "value-wrong-type",
     V::PolicyOverride},
    {"value-out-of-range",
     S::Mdm,
     {},
     V::PolicyOverride,
     RangeSource,
     "",
     OutsideTheirRanges,
     "value-wrong-type",
     V::PolicyOverride},
    {"policy-active-hours",
     S::Gp,
     {SetActiveHours, ActiveHoursStart, ActiveHoursEnd},
     V::PolicyOverride,
     ActiveHoursGpSource,
     ActiveHoursGpQuote,
     ActiveHoursSetByPolicy},
    {"mdm-active-hours",
     S::Mdm,
     {ActiveHoursStart, ActiveHoursEnd},
     V::PolicyOverride,
     ActiveHoursMdmSource,
     ActiveHoursMdmQuote,
     ActiveHoursSetByPolicy},
    {"policy-max-range",
     S::Gp,
     {SetActiveHoursMaxRange, ActiveHoursMaxRange},
     V::PolicyOverride,
     MaxRangeSource,
     MaxRangeQuote,
     MaxRange},
    {"mdm-max-range",
     S::Mdm,
     {ActiveHoursMaxRange},
     V::PolicyOverride,
     MaxRangeSource,
     MaxRangeQuote,
     MaxRange},
    {"policy-automatic-updates",
     S::Au,
     {NoAutoUpdate, AUOptions, ScheduledInstallDay, ScheduledInstallTime},
     V::InEffect,
     AutomaticUpdatesSource,
     AutomaticUpdatesQuote,
     AutomaticUpdates},
    {"policy-no-auto-reboot-with-users",
     S::Au,
     {WuNames::NoAutoRebootWithLoggedOnUsers, AUOptions, NoAutoUpdate},
     V::PolicyOverride,
     NoAutoRebootSource,
     NoAutoRebootQuote,
     NoAutoRebootWhileSignedIn},
    {"policy-scheduled-restart",
     S::Au,
     {AlwaysAutoRebootAtScheduledTime, AUOptions, ScheduledInstallTime,
      AlwaysAutoRebootAtScheduledTimeMinutes},
     V::PolicyOverride,
     ScheduledRestartSource,
     ScheduledRestartQuote,
     ScheduledRestart},
    {"policy-edu-restart",
     S::Gp,
     {SetEDURestart},
     V::PolicyOverride,
     CartRestartSource,
     CartRestartQuote,
     CartRestart},
    {"mdm-edu-restart",
     S::Mdm,
     {SetEDURestart, ScheduledInstallTime},
     V::PolicyOverride,
     CartRestartSource,
     CartRestartQuote,
     CartRestart},
    {"mdm-scheduled-restart",
     S::Mdm,
     {AllowAutoUpdate, ScheduledInstallDay, ScheduledInstallTime},
     V::PolicyOverride,
     AllowAutoUpdateSource,
     MdmScheduledQuote,
     MdmScheduledRestart},
    {"mdm-auto-update",
     S::Mdm,
     {AllowAutoUpdate, ScheduledInstallDay, ScheduledInstallTime},
     V::PolicyOverride,
     AllowAutoUpdateSource,
     MdmAutoUpdateQuote,
     MdmAutoUpdate},
    {"deadline-quality",
     S::Gp,
     {SetComplianceDeadline, ConfigureDeadlineForQualityUpdates, ConfigureDeadlineGracePeriod},
     V::Deadline,
     DeadlineSource,
     DeadlineQuote,
     QualityDeadline},
    {"deadline-feature",
     S::Gp,
     {SetComplianceDeadline, ConfigureDeadlineForFeatureUpdates,
      ConfigureDeadlineGracePeriodForFeatureUpdates, ConfigureDeadlineGracePeriod},
     V::Deadline,
     DeadlineSource,
     DeadlineQuote,
     FeatureDeadline},
    {"deadline-quality",
     S::Mdm,
     {ConfigureDeadlineForQualityUpdates, ConfigureDeadlineGracePeriod},
     V::Deadline,
     DeadlineSource,
     DeadlineQuote,
     QualityDeadline},
    {"deadline-feature",
     S::Mdm,
     {ConfigureDeadlineForFeatureUpdates, ConfigureDeadlineGracePeriodForFeatureUpdates,
      ConfigureDeadlineGracePeriod},
     V::Deadline,
     DeadlineSource,
     DeadlineQuote,
     FeatureDeadline},
    {"deadline-no-auto-reboot",
     S::Gp,
     {ConfigureDeadlineNoAutoReboot},
     V::Deadline,
     NoAutoRebootDeadlineSource,
     NoAutoRebootDeadlineQuote,
     DeadlineNoAutoRestart},
    {"deadline-no-auto-reboot",
     S::Mdm,
     {ConfigureDeadlineNoAutoReboot},
     V::Deadline,
     NoAutoRebootDeadlineSource,
     NoAutoRebootDeadlineQuote,
     DeadlineNoAutoRestart},
    {"deadline-no-auto-reboot-quality",
     S::Mdm,
     {ConfigureDeadlineNoAutoRebootForQualityUpdates, ConfigureDeadlineForQualityUpdates},
     V::Deadline,
     NoAutoRebootOfKindSource,
     NoAutoRebootOfKindQuote,
     QualityDeadlineNoAutoRestart},
    {"deadline-no-auto-reboot-feature",
     S::Mdm,
     {ConfigureDeadlineNoAutoRebootForFeatureUpdates, ConfigureDeadlineForFeatureUpdates},
     V::Deadline,
     NoAutoRebootOfKindSource,
     NoAutoRebootOfKindQuote,
     FeatureDeadlineNoAutoRestart},
    {"restart-deadline-quality",
     S::Gp,
     {SetAutoRestartDeadline, AutoRestartDeadlinePeriodInDays},
     V::Deadline,
     RestartDeadlineSource,
     RestartDeadlineQuote,
     QualityRestartDeadline},
    {"restart-deadline-feature",
     S::Gp,
     {SetAutoRestartDeadline, AutoRestartDeadlinePeriodInDaysForFeatureUpdates},
     V::Deadline,
     RestartDeadlineSource,
     RestartDeadlineQuote,
     FeatureRestartDeadline},
    {"restart-deadline-quality",
     S::Mdm,
     {AutoRestartDeadlinePeriodInDays},
     V::Deadline,
     RestartDeadlineSource,
     RestartDeadlineQuote,
     QualityRestartDeadline},
    {"restart-deadline-feature",
     S::Mdm,
     {AutoRestartDeadlinePeriodInDaysForFeatureUpdates},
     V::Deadline,
     RestartDeadlineSource,
     RestartDeadlineQuote,
     FeatureRestartDeadline},
    {"engaged-restart-deadline-quality",
     S::Mdm,
     {EngagedRestartDeadline},
     V::Deadline,
     EngagedRestartSource,
     EngagedRestartQuote,
     QualityEngagedRestartDeadline},
    {"engaged-restart-deadline-feature",
     S::Mdm,
     {EngagedRestartDeadlineForFeatureUpdates},
     V::Deadline,
     EngagedRestartSource,
     EngagedRestartQuote,
     FeatureEngagedRestartDeadline},
};

constexpr std::uint32_t No = NoOtherValue;

// The documented values of each setting /status weighs.
constexpr TRangeRow Ranges[] = {
    // [Restarts], "Registry keys used to manage restart": ActiveHoursStart, ActiveHoursEnd
    // "0-23"; SetActiveHours, AlwaysAutoRebootAtScheduledTime 0 or 1;
    // AlwaysAutoRebootAtScheduledTimeMinutes "15-180"; ScheduledInstallTime "0-23".
    {S::Gp, SetActiveHours, 0, 1, No, nullptr, "on"},
    {S::Gp, ActiveHoursStart, 0, 23, No, SetActiveHours, "a policy's active hours"},
    {S::Gp, ActiveHoursEnd, 0, 23, No, SetActiveHours, "a policy's active hours"},
    // [CSP], Update/ActiveHoursMaxRange: "Supported values are 8-18."
    {S::Gp, SetActiveHoursMaxRange, 0, 1, No, nullptr, "on"},
    {S::Gp, ActiveHoursMaxRange, FewestMaxRangeHours, DefaultMaxRangeHours, No,
     SetActiveHoursMaxRange, "8 hours, the fewest"},
    // [CSP], ConfigureDeadlineForQualityUpdates and ...ForFeatureUpdates: "Supports a
    // numeric value from 2 - 30"; [ADMX]: "If the deadline is set to 0 days, the update will
    // be installed immediately upon offering": 0 to 30. ConfigureDeadlineGracePeriod:
    // "Supports a numeric value from 0 - 7". ConfigureDeadlineNoAutoReboot: "1 - Enabled,
    // 0 (default) - Disabled".
    {S::Gp, SetComplianceDeadline, 0, 1, No, nullptr, "on"},
    {S::Gp, ConfigureDeadlineForQualityUpdates, 0, 30, No, SetComplianceDeadline, "a deadline"},
    {S::Gp, ConfigureDeadlineForFeatureUpdates, 0, 30, No, SetComplianceDeadline, "a deadline"},
    {S::Gp, ConfigureDeadlineGracePeriod, 0, 7, No, SetComplianceDeadline, "a deadline"},
    {S::Gp, ConfigureDeadlineNoAutoReboot, 0, 1, No, SetComplianceDeadline, "on"},
    // [CSP], AutoRestartDeadlinePeriodInDays and ...ForFeatureUpdates: "Supported values
    // range: 2-30." [Restarts], "Delay automatic reboot" gives the Group Policy 2-14 days;
    // the wider range is taken, because a value the CSP documents is not undocumented: a
    // deadline of 15 to 30 days is reported as the deadline it is, not as a policy of
    // unknown effect.
    {S::Gp, SetAutoRestartDeadline, 0, 1, No, nullptr, "on"},
    {S::Gp, AutoRestartDeadlinePeriodInDays, 2, 30, No, SetAutoRestartDeadline, "a deadline"},
    {S::Gp, AutoRestartDeadlinePeriodInDaysForFeatureUpdates, 2, 30, No, SetAutoRestartDeadline,
     "a deadline"},
    // [CSP], Update/SetEDURestart: "0 - not configured, 1 - configured".
    {S::Gp, SetEDURestart, 0, 1, No, nullptr, "on"},
    // [Settings], "Configure Automatic Updates": NoAutoUpdate 0 or 1; AUOptions "2: Notify
    // of download and installation" to "5: Allow local admin to select the configuration
    // mode", and "7: Notify for install and notify for restart. (Windows Server 2016 and
    // later only)"; ScheduledInstallDay "0: Every day. 1 through 7".
    {S::Au, NoAutoUpdate, 0, 1, No, nullptr, "on"},
    {S::Au, AUOptions, 1, 5, 7, nullptr, "4, scheduled installation"},
    {S::Au, AlwaysAutoRebootAtScheduledTime, 0, 1, No, nullptr, "on"},
    {S::Au, AlwaysAutoRebootAtScheduledTimeMinutes, 15, 180, No, AlwaysAutoRebootAtScheduledTime,
     "a restart at the scheduled time"},
    {S::Au, WuNames::NoAutoRebootWithLoggedOnUsers, 0, 1, No, nullptr, "on"},
    {S::Au, ScheduledInstallDay, 0, 7, No, nullptr, "a scheduled installation"},
    {S::Au, ScheduledInstallTime, 0, 23, No, nullptr, "a scheduled installation"},
    // The MDM store, each value from its [CSP] page: ActiveHoursStart, ActiveHoursEnd
    // "Supported values are 0-23"; AllowAutoUpdate 0 to 5; ScheduledInstallTime "Supported
    // values are 0-23"; the others as for Group Policy above.
    {S::Mdm, ActiveHoursStart, 0, 23, No, nullptr, "a policy's active hours"},
    {S::Mdm, ActiveHoursEnd, 0, 23, No, nullptr, "a policy's active hours"},
    {S::Mdm, ActiveHoursMaxRange, FewestMaxRangeHours, DefaultMaxRangeHours, No, nullptr,
     "8 hours, the fewest"},
    {S::Mdm, AllowAutoUpdate, 0, 5, No, nullptr, "a restart Windows decides alone"},
    // [CSP], Update/ScheduledInstallDay, allowed values: 0 (Default) "Every day.", 1
    // "Sunday." to 7 "Saturday."
    {S::Mdm, ScheduledInstallDay, 0, 7, No, nullptr, "a scheduled installation"},
    {S::Mdm, ScheduledInstallTime, 0, 23, No, nullptr, "a scheduled installation"},
    {S::Mdm, ConfigureDeadlineForQualityUpdates, 0, 30, No, nullptr, "a deadline"},
    {S::Mdm, ConfigureDeadlineForFeatureUpdates, 0, 30, No, nullptr, "a deadline"},
    {S::Mdm, ConfigureDeadlineGracePeriod, 0, 7, No, nullptr, "a deadline"},
    {S::Mdm, ConfigureDeadlineNoAutoReboot, 0, 1, No, nullptr, "on"},
    {S::Mdm, AutoRestartDeadlinePeriodInDays, 2, 30, No, nullptr, "a deadline"},
    {S::Mdm, AutoRestartDeadlinePeriodInDaysForFeatureUpdates, 2, 30, No, nullptr, "a deadline"},
    {S::Mdm, SetEDURestart, 0, 1, No, nullptr, "on"},
    // [CSP], ConfigureDeadlineNoAutoRebootForQualityUpdates and ...ForFeatureUpdates: "0
    // (Default) Disabled.", "1 Enabled."; EngagedRestartDeadline and ...ForFeatureUpdates:
    // "Range: [2-30]", and the page gives 0 a meaning of its own.
    {S::Mdm, ConfigureDeadlineNoAutoRebootForQualityUpdates, 0, 1, No, nullptr, "on"},
    {S::Mdm, ConfigureDeadlineNoAutoRebootForFeatureUpdates, 0, 1, No, nullptr, "on"},
    {S::Mdm, EngagedRestartDeadline, 2, 30, 0, nullptr, "a deadline"},
    {S::Mdm, EngagedRestartDeadlineForFeatureUpdates, 2, 30, 0, nullptr, "a deadline"},
};

// [CSP] gives no range for ConfigureDeadlineGracePeriodForFeatureUpdates, and the other pages
// read do not either: it is shown as read, and ConfigureDeadlineGracePeriod stands in for one
// that is no number.
constexpr TUnrangedRow Unranged[] = {
    {S::Gp, ConfigureDeadlineGracePeriodForFeatureUpdates},
    {S::Mdm, ConfigureDeadlineGracePeriodForFeatureUpdates},
};

TPolicyContext ContextOf(const TPolicyStores& stores) {
  TPolicyContext c{{"Group Policy", stores.Gp, false},
                   {"Group Policy", stores.Au, false},
                   {"MDM policy", stores.Mdm, true},
                   {"Windows Update's settings", stores.Ux, false}};
  c.GpDeadline = ComplianceDeadline(c.Gp);
  c.MdmDeadline = ComplianceDeadline(c.Mdm);
  c.NoAutoReboot = NoAutoRebootApplies(c);
  c.AlwaysAutoRebootAtScheduledTime = AlwaysAutoRebootApplies(c);
  return c;
}

std::vector<TFinding> FindingsOf(const TPolicyStores& stores) {
  const TPolicyContext context = ContextOf(stores);
  std::vector<TFinding> out;
  for (const TRuleRow& row : Rules) row.Predicate(context, context.Of(row.Store), row, out);
  return out;
}

}  // namespace

std::span<const TRuleRow> PolicyRules() { return Rules; }
std::span<const TRangeRow> PolicyRanges() { return Ranges; }
std::span<const TUnrangedRow> PolicyUnranged() { return Unranged; }

namespace {

std::vector<std::string> ValueNamesOfRows(TPolicyStore store) {
  std::vector<std::string> names;
  const auto add = [&](const char* name) {
    // The MDM store has none of Group Policy's switches, so there is none of them to read.
    if (store == TPolicyStore::Mdm && GroupPolicySwitch(name)) return;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  };
  for (const TRuleRow& row : Rules)
    if (row.Store == store)
      for (const char* name : row.Values)
        if (name != nullptr) add(name);
  for (const TRangeRow& range : Ranges)
    if (range.Store == store) add(range.Name);
  return names;
}

}  // namespace

const std::vector<std::string>& PolicyValueNames(TPolicyStore store) {
  static const std::vector<std::string> names[] = {
      ValueNamesOfRows(TPolicyStore::Gp), ValueNamesOfRows(TPolicyStore::Au),
      ValueNamesOfRows(TPolicyStore::Mdm), ValueNamesOfRows(TPolicyStore::Ux)};
  return names[static_cast<std::size_t>(store)];
}

std::vector<TFinding> PolicyAndDeadlineFindings(const TPolicyStores& stores) {
  return FindingsOf(stores);
}

std::uint32_t MaxActiveHoursRange(const TPolicyStores& stores) {
  const TPolicyContext c = ContextOf(stores);
  std::uint32_t hours = DefaultMaxRangeHours;
  for (const TStore* store : {&c.Gp, &c.Mdm})
    if (const TValueRead* range = MaxRangeSet(*store)) hours = std::min(hours, RangeHours(*range));
  return hours;
}
