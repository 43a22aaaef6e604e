#include "status/StatusPolicies.h"

#include <string>

namespace {

struct TStore {
  const char* Label;
  const TKeyRead& Key;
};

std::string Number(const TValueRead& value) { return std::to_string(value.Number); }

// A policy's switch: Group Policy writes 1 with the settings and 0 when it is disabled.
// A switch that is missing does not turn settings off (the MDM store has none).
bool SwitchedOn(const TKeyRead& key, const char* name) {
  const TValueRead& value = key.Value(name);
  return !value.Is(0);
}

void Refusals(const TStore& store, std::vector<TStatusLine>& lines) {
  const std::string where = std::string(store.Label) + " (HKLM\\" + store.Key.Path + ")";
  if (store.Key.Refused()) {
    lines.push_back({where + ": could not be read (error " + std::to_string(store.Key.Error) + ").",
                     TVerdict::Unchecked});
    return;
  }
  for (const auto& [name, value] : store.Key.Values)
    if (value.Kind == TValueRead::TKind::Refused)
      lines.push_back(
          {where + ": " + name + " could not be read (error " + std::to_string(value.Error) + ").",
           TVerdict::Unchecked});
}

void ActiveHours(const TStore& store, bool set, std::vector<TStatusLine>& lines) {
  if (!set) return;
  const TValueRead& start = store.Key.Value("ActiveHoursStart");
  const TValueRead& end = store.Key.Value("ActiveHoursEnd");
  std::string values;
  if (start.IsDword()) values += "ActiveHoursStart " + Number(start);
  if (end.IsDword())
    values += std::string(values.empty() ? "" : ", ") + "ActiveHoursEnd " + Number(end);
  lines.push_back({std::string(store.Label) + " sets the active hours (" + values +
                       "): Windows uses those and ignores the service's.",
                   TVerdict::NotInEffect});
}

void MaxRange(const TStore& store, std::vector<TStatusLine>& lines) {
  const TValueRead& range = store.Key.Value("ActiveHoursMaxRange");
  if (!range.IsDword() || !SwitchedOn(store.Key, "SetActiveHoursMaxRange")) return;
  const std::string head = std::string(store.Label) + " limits the active hours to " +
                           Number(range) + " hours (ActiveHoursMaxRange)";
  if (range.Number < 12)
    lines.push_back({head + ": fewer than the service's 12, so Windows does not take its window.",
                     TVerdict::NotInEffect});
  else
    lines.push_back({head + ": room for the service's 12."});
}

// A deadline in days with the grace period that goes with it, if one is set.
void Deadline(const TStore& store, const char* name, const char* what, const char* grace,
              std::vector<TStatusLine>& lines) {
  const TValueRead& days = store.Key.Value(name);
  if (!days.IsDword()) return;
  std::string text = std::string(store.Label) + " sets a deadline for " + what + ": " +
                     Number(days) + " days (" + name + ")";
  const TValueRead& graceDays = store.Key.Value(grace);
  const TValueRead& shared = store.Key.Value("ConfigureDeadlineGracePeriod");
  if (graceDays.IsDword())
    text += ", grace period " + Number(graceDays) + " days (" + grace + ")";
  else if (shared.IsDword())
    text += ", grace period " + Number(shared) + " days (ConfigureDeadlineGracePeriod)";
  lines.push_back(
      {text + ": after them Windows restarts regardless of active hours.", TVerdict::Deadline});
}

void RestartDeadline(const TStore& store, const char* name, const char* what,
                     std::vector<TStatusLine>& lines) {
  const TValueRead& days = store.Key.Value(name);
  if (!days.IsDword()) return;
  lines.push_back({std::string(store.Label) + " sets a restart deadline for " + what + ": " +
                       Number(days) + " days after the restart is scheduled (" + name +
                       "): then Windows restarts regardless of active hours.",
                   TVerdict::Deadline});
}

void Deadlines(const TStore& store, std::vector<TStatusLine>& lines) {
  if (SwitchedOn(store.Key, "SetComplianceDeadline")) {
    Deadline(store, "ConfigureDeadlineForQualityUpdates", "quality updates",
             "ConfigureDeadlineGracePeriod", lines);
    Deadline(store, "ConfigureDeadlineForFeatureUpdates", "feature updates",
             "ConfigureDeadlineGracePeriodForFeatureUpdates", lines);
  }
  if (SwitchedOn(store.Key, "SetAutoRestartDeadline")) {
    RestartDeadline(store, "AutoRestartDeadlinePeriodInDays", "quality updates", lines);
    RestartDeadline(store, "AutoRestartDeadlinePeriodInDaysForFeatureUpdates", "feature updates",
                    lines);
  }
}

void AutomaticUpdates(const TKeyRead& au, std::vector<TStatusLine>& lines) {
  const TValueRead& options = au.Value("AUOptions");
  if (au.Value("AlwaysAutoRebootAtScheduledTime").Is(1)) {
    std::string text =
        "Group Policy restarts at the scheduled time (AlwaysAutoRebootAtScheduledTime 1";
    if (options.IsDword()) text += ", AUOptions " + Number(options);
    const TValueRead& time = au.Value("ScheduledInstallTime");
    if (time.IsDword()) text += ", ScheduledInstallTime " + Number(time);
    const TValueRead& minutes = au.Value("AlwaysAutoRebootAtScheduledTimeMinutes");
    if (minutes.IsDword()) text += ", AlwaysAutoRebootAtScheduledTimeMinutes " + Number(minutes);
    lines.push_back({text + "): Windows restarts after installing updates at that time, "
                            "whatever the active hours.",
                     TVerdict::NotInEffect});
  }
  if (au.Value("NoAutoRebootWithLoggedOnUsers").Is(1) && options.Is(4))
    lines.push_back(
        {"Group Policy keeps Windows from restarting on its own while someone is "
         "signed in (NoAutoRebootWithLoggedOnUsers 1, AUOptions 4): active hours are "
         "not used then."});
}

}  // namespace

std::vector<TStatusLine> PolicyLines(const TStatusFindings& f) {
  std::vector<TStatusLine> lines;
  const TStore policy{"Group Policy", f.Policy};
  const TStore au{"Group Policy", f.PolicyAu};
  const TStore mdm{"MDM policy", f.Mdm};
  for (const TStore* store : {&policy, &au, &mdm}) Refusals(*store, lines);
  ActiveHours(policy, f.Policy.Value("SetActiveHours").Is(1), lines);
  ActiveHours(mdm,
              f.Mdm.Value("ActiveHoursStart").IsDword() || f.Mdm.Value("ActiveHoursEnd").IsDword(),
              lines);
  MaxRange(policy, lines);
  MaxRange(mdm, lines);
  AutomaticUpdates(f.PolicyAu, lines);
  Deadlines(policy, lines);
  Deadlines(mdm, lines);
  return lines;
}
