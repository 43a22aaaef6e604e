// The predicates of the decision table of /status, whose rows are in PolicyTable.cpp. Each row
// quotes the Microsoft text it follows (page, section); where the pages are silent, the
// predicate says so and takes the reading that does not claim protection. The pages:
//   [Restarts]   "Manage device restarts after updates" (learn.microsoft.com, Windows
//                deployment, waas-restart)
//   [Settings]   "Manage additional Windows Update settings" (waas-wu-settings)
//   [CSP]        "Policy CSP - Update" (Windows client management, policy-csp-update)
//   [Deadlines]  "Enforcing compliance deadlines for updates" (wufb-compliancedeadlines)
//   [ADMX]       WindowsUpdate.admx, the explanation of "Specify deadlines for automatic
//                updates and restarts" (read as the policy editor shows it, not on a
//                Microsoft web page)
#include "policies/PolicyPredicates.h"

#include <algorithm>

#include "constants/WindowNumbers.h"
#include "constants/WindowsUpdateNames.h"
#include "os/WinValues.h"

using namespace WuNames;

namespace PolicyRule {

std::string Where(const TStore& store) {
  return std::string(store.Label) + " (HKLM\\" + store.Key.Path + ")";
}

std::string Days(std::uint32_t days) {
  return std::to_string(days) + (days == 1 ? " day" : " days");
}

// Returns true iff the name is one of Group Policy's switches. The MDM store has none, so a
// finding there does not name them.
bool GroupPolicySwitch(const std::string& name) {
  return name == SetActiveHours || name == SetActiveHoursMaxRange ||
         name == SetComplianceDeadline || name == SetAutoRestartDeadline;
}

TFinding Make(const char* code, TVerdict weight, const TStore& store,
              std::initializer_list<const char*> names, std::string text, std::string cause) {
  TFinding finding{code, weight, store.Key.Path, {}, std::move(text), std::move(cause)};
  for (const char* name : names)
    if (!store.Mdm || !GroupPolicySwitch(name))
      finding.Values.emplace_back(name, store.Key.Value(name));
  return finding;
}

// Returns true iff the switch counts as on. Group Policy writes 1 when a policy is enabled and
// 0 when it is disabled ([Restarts], "Registry keys used to manage restart": "0: disable ...
// 1: enable"). OutsideTheirRanges reports other numbers and other types; Microsoft does not
// say what Windows makes of them, so they count as on, the reading that claims no protection.
// A switch that is missing beside its policy's values counts as on for the same reason (the
// MDM store has no switches at all).
bool On(const TStore& store, const char* name, bool hasData = false) {
  const TValueRead& value = store.Key.Value(name);
  if (value.Is(0)) return false;
  if (value.Present()) return true;
  return hasData;
}

bool AnyPresent(const TStore& store, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const char* name) { return store.Key.Value(name).Present(); });
}

// ---- Conclusions the rules share --------------------------------------------------------

// [Deadlines]: "When Specify deadlines for automatic updates and restarts is used, download,
// installation, and reboot settings stemming from the Configure Automatic Updates are
// ignored." [ADMX]: "This policy will override the following policies: 1. Specify deadline
// before auto restart for update installation 2. Specify Engaged restart transition and
// notification schedule for updates 3. Always automatically restart at the scheduled time
// 4. Configure Automatic Updates". So a deadline leads over the scheduled restart. The pages do
// not say whether a deadline of one store overrides the other store's settings, so each
// store's deadline overrides only its own store's settings.
bool ComplianceDeadline(const TStore& store) {
  const bool days =
      AnyPresent(store, {ConfigureDeadlineForQualityUpdates, ConfigureDeadlineForFeatureUpdates});
  return store.Mdm ? days : days && On(store, SetComplianceDeadline, true);
}

// [Restarts], "Delay automatic reboot": "No auto-restart with logged on users for scheduled
// automatic updates installations prevents automatic restart when a user is signed in. ...
// This policy only applies when Configure Automatic Updates is set to option 4-Auto download
// and schedule the install." An AUOptions outside its documented values counts as 4, the
// reading that claims no protection. [Settings]: NoAutoUpdate "1: Automatic Updates is
// disabled", so option 4 is not in force then. A Group Policy deadline overrides Configure
// Automatic Updates as well.
bool NoAutoRebootApplies(const TPolicyContext& c) {
  const TValueRead& options = c.Au.Key.Value(AUOptions);
  const bool documented =
      options.IsDword() && ((options.Number >= 1 && options.Number <= 5) || options.Number == 7);
  const bool option4 = options.Is(4) || (options.Present() && !documented);
  return On(c.Au, WuNames::NoAutoRebootWithLoggedOnUsers) && option4 &&
         !c.Au.Key.Value(NoAutoUpdate).Is(1) && !c.GpDeadline;
}

// [Restarts], "Group Policy settings for restart": Always automatically restart at the
// scheduled time "has no effect if the No auto-restart with logged on users for scheduled
// automatic updates installations policy is enabled"; a Group Policy deadline overrides it
// ([ADMX] above).
bool AlwaysAutoRebootApplies(const TPolicyContext& c) {
  return On(c.Au, AlwaysAutoRebootAtScheduledTime) && !c.NoAutoReboot && !c.GpDeadline;
}

// ---- The predicates ----------------------------------------------------------------------
// Each predicate applies its row to one store. The row's quote says why the rule exists; the
// comments say what the rule makes of a value the pages leave open.

// Returns the values a row names, without the nulls after the last.
std::vector<const char*> NamesOf(const TRuleRow& row) {
  std::vector<const char*> names;
  for (const char* name : row.Values)
    if (name != nullptr) names.push_back(name);
  return names;
}

TFinding MakeOf(const TRuleRow& row, TVerdict weight, const TStore& store, std::string text,
                std::string cause, const char* code = nullptr) {
  TFinding finding{code ? code : row.Code, weight,          store.Key.Path, {},
                   std::move(text),        std::move(cause)};
  for (const char* name : NamesOf(row))
    if (!store.Mdm || !GroupPolicySwitch(name))
      finding.Values.emplace_back(name, store.Key.Value(name));
  return finding;
}

// Returns the values of the row that are set, as a line shows them: "AUOptions 4,
// ScheduledInstallTime 3".
std::string ListedOf(const TStore& store, const TRuleRow& row) {
  std::string text;
  for (const char* name : NamesOf(row)) {
    const TValueRead& value = store.Key.Value(name);
    if (!value.Present()) continue;
    text += (text.empty() ? "" : ", ") + Shown(name, value);
  }
  return text;
}

// A store or a value that could not be read leaves the verdict open. This rule is the
// reading's own; no Microsoft page backs it.
void Refusals(const TPolicyContext&, const TStore& store, const TRuleRow& row,
              std::vector<TFinding>& out) {
  if (store.Key.Refused()) {
    out.push_back(MakeOf(
        row, row.Weight, store,
        Where(store) + ": could not be read (error " + std::to_string(store.Key.Error) + ").",
        std::string(store.Label) + " could not be read"));
    return;
  }
  for (const auto& [name, value] : store.Key.Values)
    if (value.Kind == TValueRead::TKind::Refused)
      out.push_back(Make(row.Code, row.Weight, store, {name.c_str()},
                         Where(store) + ": " + name + " could not be read (error " +
                             std::to_string(value.Error) + ").",
                         name + " could not be read"));
}

bool Documented(const TRangeRow& range, const TValueRead& value) {
  return value.IsDword() && ((value.Number >= range.Min && value.Number <= range.Max) ||
                             (range.Also != NoOtherValue && value.Number == range.Also));
}

// Reports each value that lies outside its documented values or is not a REG_DWORD, with what
// /status takes it for. Microsoft does not say what Windows makes of such a value, so it never
// counts as protection: it weighs as a policy that overrides the active hours.
void OutsideTheirRanges(const TPolicyContext&, const TStore& store, const TRuleRow& row,
                        std::vector<TFinding>& out) {
  for (const TRangeRow& range : PolicyRanges()) {
    if (range.Store != row.Store) continue;
    const TValueRead& value = store.Key.Value(range.Name);
    if (!value.Present() || (range.Switch && store.Key.Value(range.Switch).Is(0))) continue;
    if (Documented(range, value)) continue;
    const bool dword = value.IsDword();
    const std::string also = range.Also == NoOtherValue ? "" : " and " + std::to_string(range.Also);
    out.push_back(Make(
        dword ? row.Code : row.OtherCode, dword ? row.Weight : row.OtherWeight, store, {range.Name},
        Where(store) + ": " + Shown(range.Name, value) +
            (dword ? " lies outside the documented " + std::to_string(range.Min) + " to " +
                         std::to_string(range.Max) + also
                   : " is not the REG_DWORD Microsoft documents") +
            "; /status takes it for " + range.Assumed + " and cannot count it as protection.",
        std::string(range.Name) + " holds a value Microsoft does not document"));
  }
}

// The pages do not say which hours win when a policy and the user's settings both set them;
// the policy's are taken. The active-hours policy has no effect beside a Group Policy restart
// policy.
void ActiveHoursSetByPolicy(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                            std::vector<TFinding>& out) {
  const bool data = AnyPresent(store, {ActiveHoursStart, ActiveHoursEnd});
  if (store.Mdm ? !data : !On(store, SetActiveHours, data)) return;
  const std::string head =
      std::string(store.Label) + " sets the active hours (" +
      (store.Mdm ? "" : Shown(SetActiveHours, store.Key.Value(SetActiveHours)) + ", ") +
      Shown(ActiveHoursStart, store.Key.Value(ActiveHoursStart)) + ", " +
      Shown(ActiveHoursEnd, store.Key.Value(ActiveHoursEnd)) + ")";
  if (!store.Mdm && (c.NoAutoReboot || c.AlwaysAutoRebootAtScheduledTime))
    out.push_back(MakeOf(row, TVerdict::InEffect, store,
                         head + ": no effect beside the Group Policy restart policy below.", ""));
  else
    out.push_back(MakeOf(row, row.Weight, store,
                         head + ": Windows goes by those, not by the service's.",
                         std::string(store.Label) + " sets the active hours"));
}

// Returns the hours a maximum-range value sets. Anything outside the supported values counts
// as the fewest, and OutsideTheirRanges reports it.
std::uint32_t RangeHours(const TValueRead& range) {
  return range.IsDword() && range.Number >= FewestMaxRangeHours &&
                 range.Number <= DefaultMaxRangeHours
             ? range.Number
             : FewestMaxRangeHours;
}

// Returns the maximum-range value a store sets, or null. Group Policy's counts only with its
// switch on.
const TValueRead* MaxRangeSet(const TStore& store) {
  const TValueRead& range = store.Key.Value(ActiveHoursMaxRange);
  if (!range.Present() || (!store.Mdm && !On(store, SetActiveHoursMaxRange, true))) return nullptr;
  return &range;
}

// The service's window is ServiceWindowHours long, so a shorter maximum leaves it no valid
// window.
void MaxRange(const TPolicyContext&, const TStore& store, const TRuleRow& row,
              std::vector<TFinding>& out) {
  const TValueRead* const set = MaxRangeSet(store);
  if (set == nullptr) return;
  const std::uint32_t hours = RangeHours(*set);
  const std::string window = std::to_string(ServiceWindowHours);
  const std::string head = std::string(store.Label) + " limits the active hours to " +
                           std::to_string(hours) + " hours (" + Shown(ActiveHoursMaxRange, *set) +
                           ")";
  if (hours < static_cast<std::uint32_t>(ServiceWindowHours))
    out.push_back(MakeOf(
        row, row.Weight, store,
        head + ": fewer than the service's " + window + ", so Windows does not take its window.",
        std::string(store.Label) + " limits the active hours to fewer than " + window));
  else
    out.push_back(MakeOf(row, TVerdict::InEffect, store,
                         head + ": room for the service's " + window + ".", ""));
}

// The restart after installing goes by the active hours however the updates come to be
// installed, so these values only inform. AUOptions 7 restarts only after notifying.
void AutomaticUpdates(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                      std::vector<TFinding>& out) {
  const std::string values = ListedOf(store, row);
  if (values.empty()) return;
  std::string meaning = "the restart after installing goes by the active hours";
  if (c.GpDeadline)
    meaning = "ignored beside the deadline policy below";
  else if (c.NoAutoReboot || c.AlwaysAutoRebootAtScheduledTime)
    meaning = "the restart after installing is decided by the policy below";
  else if (store.Key.Value(AUOptions).Is(7))
    meaning = "AUOptions 7 notifies for install and notifies for restart: no automatic restart";
  else if (store.Key.Value(NoAutoUpdate).Is(1))
    meaning = "updates are installed by hand only; " + meaning;
  out.push_back(
      MakeOf(row, row.Weight, store,
             "Group Policy configures automatic updates (" + values + "): " + meaning + ".", ""));
}

// This policy keeps signed-in users from automatic restarts, and with nobody signed in Windows
// restarts whatever the active hours. So the active hours are not what holds a restart back.
void NoAutoRebootWhileSignedIn(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                               std::vector<TFinding>& out) {
  if (!On(store, WuNames::NoAutoRebootWithLoggedOnUsers)) return;
  const std::string head =
      "Group Policy keeps Windows from restarting on its own while someone is signed in (" +
      ListedOf(store, row) + ")";
  if (c.NoAutoReboot)
    out.push_back(
        MakeOf(row, row.Weight, store,
               head + ": signed-in users are kept from automatic restarts by that policy, "
                      "and with nobody signed in Windows restarts whatever the active hours; "
                      "active hours are not used.",
               "NoAutoRebootWithLoggedOnUsers decides restarts instead of the active hours"));
  else
    out.push_back(
        MakeOf(row, TVerdict::InEffect, store,
               head + ": no effect, " +
                   (c.GpDeadline ? "the deadline policy below overrides it."
                                 : "it applies only with AUOptions 4 and automatic updates on."),
               ""));
}

void ScheduledRestart(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                      std::vector<TFinding>& out) {
  if (!On(store, AlwaysAutoRebootAtScheduledTime)) return;
  const std::string values = ListedOf(store, row);
  const TValueRead& minutes = store.Key.Value(AlwaysAutoRebootAtScheduledTimeMinutes);
  const std::string after =
      minutes.IsDword() ? std::to_string(minutes.Number) + " minutes" : "a few minutes";
  if (!c.AlwaysAutoRebootAtScheduledTime) {
    out.push_back(MakeOf(row, TVerdict::InEffect, store,
                         "Group Policy would restart after installing updates (" + values +
                             "): no effect, " +
                             (c.GpDeadline ? "the deadline policy below overrides it."
                                           : "NoAutoRebootWithLoggedOnUsers overrides it."),
                         ""));
    return;
  }
  const bool scheduled = store.Key.Value(AUOptions).Is(4);
  out.push_back(MakeOf(row, row.Weight, store,
                       "Group Policy restarts the computer " + after +
                           " after Windows Update installs updates" +
                           (scheduled ? " at the scheduled time" : "") + " (" + values +
                           "), whatever the active hours.",
                       "Group Policy restarts the computer after installing updates "
                       "(AlwaysAutoRebootAtScheduledTime)"));
}

void CartRestart(const TPolicyContext&, const TStore& store, const TRuleRow& row,
                 std::vector<TFinding>& out) {
  if (!On(store, SetEDURestart)) return;
  out.push_back(MakeOf(
      row, row.Weight, store,
      std::string(store.Label) + " skips all restart checks to restart at the scheduled time (" +
          ListedOf(store, row) + "), whatever the active hours.",
      std::string(store.Label) + " restarts at the scheduled time (SetEDURestart)"));
}

// Returns true iff AllowAutoUpdate applies. A deadline overrides it ([ADMX]: "Configure
// Automatic Updates", the policy it maps to). OutsideTheirRanges reports values outside 0 to 5.
bool AllowAutoUpdateApplies(const TPolicyContext& c, const TStore& store) {
  const TValueRead& mode = store.Key.Value(AllowAutoUpdate);
  return mode.IsDword() && mode.Number <= 5 && !c.MdmDeadline;
}

void MdmScheduledRestart(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                         std::vector<TFinding>& out) {
  if (!AllowAutoUpdateApplies(c, store) || !store.Key.Value(AllowAutoUpdate).Is(3)) return;
  out.push_back(
      MakeOf(row, row.Weight, store,
             "MDM policy sets automatic updates (" + ListedOf(store, row) +
                 "): Windows installs and restarts at the scheduled time (3 AM daily unless set), "
                 "whatever the active hours.",
             "MDM policy restarts at a scheduled time (AllowAutoUpdate 3)"));
}

// Weighs each value by the restart text the page gives it. 1 forces a restart after seven days;
// the page does not say whether that restart keeps to the active hours, so it is taken as not.
// 2 and 4 share one text, "the device is automatically restarted when the device is not
// actively being used", and 2 is "the default behavior for unmanaged devices", whose restart
// goes by the active hours ([Restarts], "Limit restart delays"). So both hold, 4 with the
// settings page read-only. 0 and 5 leave installing to the user.
void MdmAutoUpdate(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                   std::vector<TFinding>& out) {
  const TValueRead& mode = store.Key.Value(AllowAutoUpdate);
  if (!mode.IsDword() || mode.Number > 5 || (mode.Number == 3 && !c.MdmDeadline)) return;
  const std::string head = "MDM policy sets automatic updates (" + ListedOf(store, row) + ")";
  if (c.MdmDeadline) {
    out.push_back(MakeOf(row, TVerdict::InEffect, store,
                         head + ": ignored beside the deadline policy below.", ""));
    return;
  }
  if (mode.Number == 1) {
    out.push_back(MakeOf(row, row.Weight, store,
                         head + ": the user schedules the restart, and after seven days Windows "
                                "forces it; Microsoft does not say it keeps to the active hours.",
                         "MDM policy decides restarts by AllowAutoUpdate 1"));
    return;
  }
  const char* meaning =
      mode.Number == 2   ? ": Windows restarts when the device is not actively being used, as it "
                           "does unmanaged, outside the active hours."
      : mode.Number == 4 ? ": Windows restarts when the device is not actively being used, as "
                           "with 2, outside the active hours; the settings page is read-only."
                         : ": the restart after installing goes by the active hours.";
  out.push_back(MakeOf(row, TVerdict::InEffect, store, head + meaning, ""));
}

// The active hours hold until the deadline, so the finding weighs as a deadline: in effect,
// but a deadline can force a restart.
void Deadline(const TStore& store, const TRuleRow& row, const char* days, const char* grace,
              const char* what, std::vector<TFinding>& out) {
  const TValueRead& value = store.Key.Value(days);
  if (!value.Present()) return;
  const TValueRead& own = store.Key.Value(grace);
  const char* graceName = own.IsDword() ? grace : ConfigureDeadlineGracePeriod;
  const TValueRead& graceDays = store.Key.Value(graceName);
  std::string text = std::string(store.Label) + " sets a deadline for " + what + ": " +
                     (value.IsDword() ? Days(value.Number) : Shown(days, value)) + " (" + days +
                     ")";
  if (graceDays.IsDword())
    text += ", grace period " + Days(graceDays.Number) + " (" + graceName + ")";
  TFinding finding = Make(row.Code, row.Weight, store, {SetComplianceDeadline, days, graceName},
                          text + ": after them Windows restarts regardless of active hours.",
                          std::string(store.Label) + " sets a deadline for " + what);
  // A grace period of its own that is no number is not taken; the finding shows it as read.
  if (graceName != grace && own.Present()) finding.Values.emplace_back(grace, own);
  out.push_back(std::move(finding));
}

void QualityDeadline(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                     std::vector<TFinding>& out) {
  if (c.DeadlineOf(store))
    Deadline(store, row, ConfigureDeadlineForQualityUpdates, ConfigureDeadlineGracePeriod,
             "quality updates", out);
}

void FeatureDeadline(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                     std::vector<TFinding>& out) {
  if (c.DeadlineOf(store))
    Deadline(store, row, ConfigureDeadlineForFeatureUpdates,
             ConfigureDeadlineGracePeriodForFeatureUpdates, "feature updates", out);
}

// This option allows no automatic restart before the deadline and one after it whatever the
// active hours. It weighs as a deadline, as the deadline itself does.
void DeadlineNoAutoRestart(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                           std::vector<TFinding>& out) {
  if (!c.DeadlineOf(store) || !On(store, ConfigureDeadlineNoAutoReboot)) return;
  out.push_back(MakeOf(
      row, row.Weight, store,
      std::string(store.Label) + " keeps Windows from restarting on its own until the deadline (" +
          Shown(ConfigureDeadlineNoAutoReboot, store.Key.Value(ConfigureDeadlineNoAutoReboot)) +
          "), and then it restarts regardless of active hours.",
      std::string(store.Label) +
          " restarts at the deadline regardless of active hours (ConfigureDeadlineNoAutoReboot)"));
}

// A restart deadline whose switch is missing counts as on when its days are set (On).
void RestartDeadline(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                     const char* name, const char* what, std::vector<TFinding>& out) {
  const TValueRead& days = store.Key.Value(name);
  if (!days.Present() || (!store.Mdm && !On(store, SetAutoRestartDeadline, true))) return;
  const bool overridden =
      c.NoAutoReboot || c.AlwaysAutoRebootAtScheduledTime || c.DeadlineOf(store);
  const std::string head = std::string(store.Label) + " sets a restart deadline for " + what +
                           ": " + (days.IsDword() ? Days(days.Number) : Shown(name, days)) +
                           " after the restart is scheduled (" + name + ")";
  if (overridden)
    out.push_back(MakeOf(row, TVerdict::InEffect, store,
                         head + ": no effect beside the policy above or below that overrides it.",
                         ""));
  else
    out.push_back(MakeOf(row, row.Weight, store,
                         head + ": then Windows restarts regardless of active hours.",
                         std::string(store.Label) + " sets a restart deadline for " + what));
}

void QualityRestartDeadline(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                            std::vector<TFinding>& out) {
  RestartDeadline(c, store, row, AutoRestartDeadlinePeriodInDays, "quality updates", out);
}

void FeatureRestartDeadline(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                            std::vector<TFinding>& out) {
  RestartDeadline(c, store, row, AutoRestartDeadlinePeriodInDaysForFeatureUpdates,
                  "feature updates", out);
}

}  // namespace PolicyRule

namespace PolicyRule {

// Windows' own adjustment of the active hours, "Adjust active hours automatically" in
// Settings. Microsoft says that it exists ([CSP], Update/NoUpdateNotificationsDuringActiveHours:
// "You can set active hours by setting "Turn off auto-restart for updates during active hours"
// or allow the device to set active hours based on user behavior"; and "the intelligent active
// hours window calculated on the device"), but no Microsoft page found says where Windows keeps
// that switch or what becomes of hours set beside it while it is on. Settings sets the hours from
// the PC's use while it is on, and the public scripts and tools that set ActiveHoursStart and
// ActiveHoursEnd set SmartActiveHoursState 0 beside them "to prevent Windows from overriding the
// values". So the switch weighs as a cause this PC's administrator mends. 1 counts as on, and so
// does any other value but 0 (what Windows makes of one is not documented either), the reading
// that claims no protection; 0 or no value is off.
void WindowsAdjustsHours(const TPolicyContext&, const TStore& store, const TRuleRow& row,
                         std::vector<TFinding>& out) {
  const TValueRead& state = store.Key.Value(SmartActiveHoursState);
  const std::string where = std::string(" (HKLM\\") + store.Key.Path + ")";
  if (state.Kind == TValueRead::TKind::Refused) {
    out.push_back(MakeOf(row, row.OtherWeight, store,
                         std::string("Windows' own adjustment of the active hours") + where +
                             ": SmartActiveHoursState could not be read (error " +
                             std::to_string(state.Error) + ").",
                         "SmartActiveHoursState could not be read", row.OtherCode));
    return;
  }
  if (!state.Present() || state.Is(0)) return;
  const std::string fix =
      "Turn off \"Adjust active hours automatically\" in Settings (Windows Update, active "
      "hours), or as an administrator run reg add \"HKLM\\" +
      store.Key.Path + "\" /v SmartActiveHoursState /t REG_DWORD /d 0 /f /reg:64.";
  const std::string meaning =
      state.Is(1) ? ": Windows adjusts the active hours itself from this PC's use ('Adjust active "
                    "hours automatically' is on) and may replace the hours the service sets. "
                  : ": not the 0 or 1 of Windows' switch 'Adjust active hours automatically'; "
                    "what Windows makes of it is not documented, so /status takes it for on: "
                    "Windows may replace the hours the service sets. ";
  TFinding finding =
      MakeOf(row, row.Weight, store, Shown(SmartActiveHoursState, state) + where + meaning + fix,
             state.Is(1) ? "Windows adjusts the active hours itself ('Adjust active hours "
                           "automatically' is on)"
                         : "SmartActiveHoursState holds a value taken for 'Adjust active hours "
                           "automatically' on");
  finding.Advice =
      "Starting the service does not help: Windows may replace the hours it sets. " + fix;
  out.push_back(std::move(finding));
}

// The option of each kind's compliance deadline (Windows 11): "You can set the device to delay
// restarting until both the deadline and grace period have expired", and once the deadline
// has passed "restarts will occur regardless of active hours". It weighs as a deadline, as the
// deadline itself does. It is an option of the deadline of its kind, so it makes a finding
// only where that deadline is set.
void NoAutoRestartOfKind(const TStore& store, const TRuleRow& row, const char* deadline,
                         const char* name, const char* what, std::vector<TFinding>& out) {
  if (!store.Key.Value(deadline).Present() || !On(store, name)) return;
  out.push_back(MakeOf(row, row.Weight, store,
                       std::string(store.Label) +
                           " keeps Windows from restarting on its own until the deadline for " +
                           what + " and its grace period have passed (" +
                           Shown(name, store.Key.Value(name)) +
                           "), and then it restarts regardless of active hours.",
                       std::string(store.Label) + " restarts at the deadline for " + what +
                           " regardless of active hours (" + name + ")"));
}

void QualityDeadlineNoAutoRestart(const TPolicyContext&, const TStore& store, const TRuleRow& row,
                                  std::vector<TFinding>& out) {
  NoAutoRestartOfKind(store, row, ConfigureDeadlineForQualityUpdates,
                      ConfigureDeadlineNoAutoRebootForQualityUpdates, "quality updates", out);
}

void FeatureDeadlineNoAutoRestart(const TPolicyContext&, const TStore& store, const TRuleRow& row,
                                  std::vector<TFinding>& out) {
  NoAutoRestartOfKind(store, row, ConfigureDeadlineForFeatureUpdates,
                      ConfigureDeadlineNoAutoRebootForFeatureUpdates, "feature updates", out);
}

// The engaged restart's deadline: after it Windows restarts "regardless of active hours", and
// 0 means no automatic restart at all. The three policies its page names override it, and so
// does a compliance deadline of its store (which overrides "Specify Engaged restart transition
// and notification schedule for updates"). A restart deadline of either kind overrides it,
// because the page names the policy, not one kind of it.
void EngagedRestart(const TPolicyContext& c, const TStore& store, const TRuleRow& row,
                    const char* name, const char* what, std::vector<TFinding>& out) {
  const TValueRead& days = store.Key.Value(name);
  if (!days.Present()) return;
  const std::string head = std::string(store.Label) + " sets an engaged-restart deadline for " +
                           what + ": " + (days.IsDword() ? Days(days.Number) : Shown(name, days)) +
                           " after the restart is pending (" + name + ")";
  const bool overridden = c.NoAutoReboot || c.AlwaysAutoRebootAtScheduledTime ||
                          c.DeadlineOf(store) ||
                          AnyPresent(store, {AutoRestartDeadlinePeriodInDays,
                                             AutoRestartDeadlinePeriodInDaysForFeatureUpdates});
  if (days.Is(0))
    out.push_back(MakeOf(row, TVerdict::InEffect, store,
                         head + ": no automatic restart, the user schedules it.", ""));
  else if (overridden)
    out.push_back(MakeOf(row, TVerdict::InEffect, store,
                         head + ": no effect beside the policy above or below that overrides it.",
                         ""));
  else
    out.push_back(
        MakeOf(row, row.Weight, store, head + ": then Windows restarts regardless of active hours.",
               std::string(store.Label) + " sets an engaged-restart deadline for " + what));
}

void QualityEngagedRestartDeadline(const TPolicyContext& c, const TStore& store,
                                   const TRuleRow& row, std::vector<TFinding>& out) {
  EngagedRestart(c, store, row, EngagedRestartDeadline, "quality updates", out);
}

void FeatureEngagedRestartDeadline(const TPolicyContext& c, const TStore& store,
                                   const TRuleRow& row, std::vector<TFinding>& out) {
  EngagedRestart(c, store, row, EngagedRestartDeadlineForFeatureUpdates, "feature updates", out);
}

}  // namespace PolicyRule
