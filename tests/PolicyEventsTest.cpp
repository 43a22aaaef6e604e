// The service's entries about the policies: which entry each verdict calls for after the one
// before it, and the worker loop on the simulated Windows over hours and days of virtual
// time, with policies set, changed, removed and unreadable, and the service restarted.
#include <functional>
#include <string>
#include <vector>

#include "SimFixture.h"
#include "StoredWindow.h"
#include "WorkerLoopHarness.h"
#include "os/WinValues.h"
#include "service/PolicyEvents.h"
#include "status/StatusProbe.h"
#include "status/StatusVerdict.h"

namespace {

using Sim::TView;

constexpr const char* Policy = TestNames::PolicyKey;
constexpr const char* PolicyAu = TestNames::PolicyAuKey;
constexpr const char* Mdm = TestNames::MdmKey;
constexpr std::int64_t Minute = 60000;
constexpr std::int64_t Hour = 60 * Minute;

// ---- Which entry a verdict calls for -----------------------------------------------------

TPolicyVerdict Verdict(TVerdict verdict, const char* cause = "", const char* key = "",
                       const char* line = "") {
  TPolicyVerdict v;
  v.Verdict = verdict;
  v.Cause = cause;
  v.Key = key;
  v.Line = line;
  v.VerdictLine = "Verdict: " + std::string(cause);
  return v;
}

TEST(PolicyEventsNext, OneEntryPerChangeAndNoneWhileNothingChanges) {
  const auto inEffect = Verdict(TVerdict::InEffect);
  const auto hours = Verdict(TVerdict::PolicyOverride, "GP sets the hours", "P", "5 days");
  const struct {
    const char* Name;
    std::vector<TPolicyVerdict> Checks;
    std::vector<std::uint32_t> Ids;  // the entries written, in order; 0 for none
  } cases[] = {
      {"healthy from the start", {inEffect, inEffect, inEffect}, {0, 0, 0}},
      {"a policy at the first check, held", {hours, hours, hours}, {2, 0, 0}},
      {"a policy comes and goes", {inEffect, hours, hours, inEffect, inEffect}, {0, 2, 0, 3, 0}},
      {"the same cause with other numbers in its line",
       {hours, Verdict(TVerdict::PolicyOverride, "GP sets the hours", "P", "7 days")},
       {2, 0}},
      {"another cause of the same verdict",
       {hours, Verdict(TVerdict::PolicyOverride, "GP restarts", "P")},
       {2, 2}},
      {"the same cause from another key",
       {hours, Verdict(TVerdict::PolicyOverride, "GP sets the hours", "M")},
       {2, 2}},
      {"a deadline, then an override, then unreadable",
       {Verdict(TVerdict::Deadline, "a deadline", "P"), hours,
        Verdict(TVerdict::Unchecked, "GP could not be read", "P")},
       {2, 2, 2}},
      {"back in effect from unreadable",
       {Verdict(TVerdict::Unchecked, "GP could not be read", "P"), inEffect},
       {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPolicyEvents events;
    std::vector<std::uint32_t> ids;
    for (const auto& check : c.Checks) {
      const auto entry = events.Next(check);
      ids.push_back(entry ? entry->Id : 0);
      if (entry) {
        EXPECT_EQ(entry->Type,
                  entry->Id == 2 ? Win::EventlogWarningType : Win::EventlogInformationType);
      }
    }
    EXPECT_EQ(ids, c.Ids);
  }
}

// ---- The worker loop over hours and days ----------------------------------------------

void Set(const char* key, const char* name, std::uint32_t value) {
  Sim::PlantValue(TView::Bits64, key, name, Sim::Dword(value));
}
void Remove(const char* key) {
  ASSERT_EQ(Os::DeleteRegistryKey(Win::HkeyLocalMachine, key, Win::KeyWow64_64Key),
            Win::ErrorSuccess);
}
void PolicyHours() {
  Set(Policy, "SetActiveHours", 1);
  Set(Policy, "ActiveHoursStart", 8);
  Set(Policy, "ActiveHoursEnd", 17);
}
void Deadline(std::uint32_t days) {
  Set(Policy, "SetComplianceDeadline", 1);
  Set(Policy, "ConfigureDeadlineForQualityUpdates", days);
}

struct TStep {
  std::int64_t AtMs;  // from the start of the run; below 0: before it
  std::function<void()> Do;
};

// One run of the service's loop from the clock as set, for `length` of virtual time. Each
// pass is made a minute and a millisecond long, so that every pass updates as a steady
// clock's pass does once a minute: an hour is 60 passes, a week some 10,000.
void RunLoop(std::int64_t length, std::vector<TStep> steps = {}) {
  std::size_t next = 0;
  while (next < steps.size() && steps[next].AtMs < 0) steps[next++].Do();
  TWorkerLoopHarness loop;
  TOverdueGuard overdue(length + Hour);
  const std::int64_t t0 = Sim::UtcMs();
  Sim::OnSleep([&](std::uint32_t ms) {
    Sim::AdvanceMs(Minute + 1 - ms);
    const std::int64_t elapsed = Sim::UtcMs() - t0;
    while (next < steps.size() && steps[next].AtMs <= elapsed) steps[next++].Do();
    if (elapsed >= length) ServiceController(Win::ServiceControlStop);
    overdue.Check(elapsed);
  });
  loop.Run();
  Sim::OnSleep(nullptr);
}

// Each entry as "warning 2 (exit code 4) HKLM\<key>": its type, its ID, the verdict's code
// and the key it names.
std::vector<std::string> LoggedEvents() {
  std::vector<std::string> out;
  for (const auto& e : Sim::Events()) {
    std::string s = e.Type == Win::EventlogWarningType ? "warning "
                    : e.Type == Win::EventlogInformationType
                        ? "information "
                        : "type " + std::to_string(e.Type) + " ";
    s += std::to_string(e.Id);
    const auto code = e.Text.find("(exit code ");
    if (code != std::string::npos)
      s += " " + e.Text.substr(code, e.Text.find(')', code) - code + 1);
    const auto key = e.Text.find("\r\nKey: ");
    if (key != std::string::npos)
      s += " " + e.Text.substr(key + 7, e.Text.find('\r', key + 2) - key - 7);
    out.push_back(s);
  }
  return out;
}

const std::string PolicyWarning =
    std::string("warning 2 (exit code 4) HKLM\\") + TestNames::PolicyKey;

class PolicyLoop : public SimTest {};

// The clock starts at 09:30 (SimFixture); the hour moves on at 30 minutes and every hour
// after. Whatever the policies, the loop runs to the stop and keeps the window in place.
TEST_F(PolicyLoop, OneEntryPerChangeAcrossHoursAndDays) {
  const struct {
    const char* Name;
    std::int64_t Length;
    std::vector<TStep> Steps;
    std::vector<std::string> Want;
  } cases[] = {
      {"a healthy week", 7 * 24 * Hour, {}, {}},
      {"a policy set and removed across hours",
       8 * Hour,
       {{2 * Hour, PolicyHours}, {5 * Hour, [] { Remove(Policy); }}},
       {PolicyWarning, "information 3 (exit code 0)"}},
      {"the same policy held for 48 hours", 48 * Hour, {{-1, PolicyHours}}, {PolicyWarning}},
      {"a change of cause: another policy, another key",
       6 * Hour,
       {{-1, PolicyHours},
        {3 * Hour,
         [] {
           Remove(Policy);
           Set(PolicyAu, "AlwaysAutoRebootAtScheduledTime", 1);
         }}},
       {PolicyWarning, std::string("warning 2 (exit code 4) HKLM\\") + PolicyAu}},
      {"a change of cause: a deadline, then the policy's own active hours",
       6 * Hour,
       {{-1, [] { Deadline(5); }}, {3 * Hour, PolicyHours}},
       {std::string("warning 2 (exit code 3) HKLM\\") + Policy, PolicyWarning}},
      {"a deadline of other days is the same cause",
       6 * Hour,
       {{-1, [] { Deadline(5); }}, {3 * Hour, [] { Deadline(7); }}},
       {std::string("warning 2 (exit code 3) HKLM\\") + Policy}},
      {"an MDM policy store that cannot be read is a finding",
       3 * Hour,
       {{-1, [] { Sim::FailCall(Sim::TCall::OpenKey, Win::ErrorAccessDenied, Mdm, -1); }}},
       {std::string("warning 2 (exit code 1) HKLM\\") + Mdm}},
      // Checked in every update: a policy that lasts a quarter of an hour is seen.
      {"a policy set and removed within the hour",
       3 * Hour,
       {{35 * Minute, PolicyHours}, {50 * Minute, [] { Remove(Policy); }}},
       {PolicyWarning, "information 3 (exit code 0)"}},
      // Windows' own adjustment weighs as a cause the service's check names, and the service
      // writes its two values all the same and never the switch.
      {"Windows' own adjustment turned on and off across hours",
       6 * Hour,
       {{2 * Hour, [] { Set(SettingsKey, "SmartActiveHoursState", 1); }},
        {4 * Hour, [] { Set(SettingsKey, "SmartActiveHoursState", 0); }}},
       {std::string("warning 2 (exit code 2) HKLM\\") + SettingsKey,
        "information 3 (exit code 0)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFreshWorld world;
    RunLoop(c.Length, c.Steps);
    EXPECT_EQ(LoggedEvents(), c.Want);
    EXPECT_TRUE(PresentHourInStoredWindow());
    const auto states = Sim::ReportedStates();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), Win::ServiceStopPending);  // our stop ended it, nothing else
  }
}

TEST_F(PolicyLoop, ARestartUnderAPolicyWarnsOnceMoreAndAHealthyOneSaysNothing) {
  RunLoop(2 * Hour);
  RunLoop(2 * Hour);
  EXPECT_EQ(LoggedEvents(), std::vector<std::string>{});
  PolicyHours();
  RunLoop(2 * Hour);
  RunLoop(3 * Hour);
  EXPECT_EQ(LoggedEvents(), (std::vector<std::string>{PolicyWarning, PolicyWarning}));
}

// The lines are /status's own: the verdict line it would end with over the same stores,
// and the line of the finding that leads it.
TEST_F(PolicyLoop, TheWarningNamesTheVerdictTheLeadingLineAndTheKeyAsStatusWritesThem) {
  PolicyHours();
  Set(PolicyAu, "NoAutoUpdate", 0);  // an informing line first: the leading one is not first
  RunLoop(10 * Minute);
  const auto events = Sim::Events();
  ASSERT_EQ(events.size(), 1u);
  const TStatusReport status = JudgeStatus(ProbeStatus(TestNames::ServiceName));
  ASSERT_EQ(status.Verdict, TVerdict::PolicyOverride);
  const std::string lead =
      "Group Policy sets the active hours (SetActiveHours 1, ActiveHoursStart 8, ActiveHoursEnd "
      "17): Windows goes by those, not by the service's.";
  EXPECT_NE(status.Text().find(lead + "\r\n"), std::string::npos);
  EXPECT_EQ(events[0].Source, TestNames::ServiceName);
  EXPECT_EQ(events[0].Category, 0u);
  EXPECT_EQ(events[0].Text, "Policy check: " + status.VerdictLine() + "\r\nCause: " + lead +
                                "\r\nKey: HKLM\\" + Policy +
                                "\r\nThe service goes on setting the active hours; "
                                "Quiventhalmor.exe /status shows all it checks.");
}

TEST_F(PolicyLoop, BackInEffectNamesWhatWentAway) {
  RunLoop(3 * Hour, {{-1, PolicyHours}, {Hour, [] { Remove(Policy); }}});
  const auto events = Sim::Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].Text,
            "Policy check: Verdict: in effect (exit code 0).\r\nNo policy, deadline or "
            "adjustment by Windows weighs against the active hours any more; before: Group Policy "
            "sets the active hours "
            "(exit code 4).\r\nThe service goes on setting the active hours; Quiventhalmor.exe "
            "/status shows all it checks.");
}

// The check rides on each update, once a minute: no pass of its own, no other time. Each key
// it opens is closed again.
TEST_F(PolicyLoop, ReadsThePoliciesInEveryUpdate) {
  PolicyHours();
  Set(PolicyAu, "NoAutoUpdate", 0);
  Set(Mdm, "AllowAutoUpdate", 2);
  RunLoop(5 * Hour);
  std::vector<std::int64_t> updates, reads;
  for (const auto& call : Sim::Calls()) {
    if (call.Call == Sim::TCall::CreateKey) updates.push_back(call.AtMs);
    if (call.Call == Sim::TCall::OpenKey && call.Detail == Policy) reads.push_back(call.AtMs);
  }
  EXPECT_EQ(reads, updates);
  EXPECT_EQ(updates.size(), 300u);  // one a pass, each pass a minute long
  // The three policy stores and the settings key's switch of Windows' own adjustment.
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::OpenKey), 4 * updates.size());
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::CloseKey),
            Sim::CountCalls(Sim::TCall::OpenKey) + updates.size());
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::SetValue), 2u * 6);  // 09:00 and each new hour, as ever
}

// Group Policy's active hours switched on and off every 20 minutes for three hours: one entry
// for each change, each within a minute of it, wherever in the hour it falls.
TEST_F(PolicyLoop, EachChangeOfThePoliciesIsLoggedWithinAMinute) {
  std::vector<TStep> steps;
  std::vector<std::int64_t> changes;
  std::vector<std::string> want;
  for (int i = 1; i <= 9; ++i) {
    const std::int64_t at = i * 20 * Minute + 7000;
    changes.push_back(at);
    steps.push_back({at, i % 2 == 1 ? std::function<void()>(PolicyHours)
                                    : std::function<void()>([] { Remove(Policy); })});
    want.push_back(i % 2 == 1 ? PolicyWarning : "information 3 (exit code 0)");
  }
  const std::int64_t t0 = Sim::UtcMs();
  RunLoop(3 * Hour + 5 * Minute, steps);
  EXPECT_EQ(LoggedEvents(), want);
  std::vector<std::int64_t> logged;
  for (const auto& call : Sim::Calls())
    if (call.Call == Sim::TCall::ReportEvent) logged.push_back(call.AtMs - t0);
  ASSERT_EQ(logged.size(), changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(logged[i], changes[i]);
    EXPECT_LE(logged[i] - changes[i], Minute + 1);
  }
}

// Whatever the policies say, the service writes what it writes without them, at the same
// moments, and goes on.
TEST_F(PolicyLoop, ThePoliciesChangeNothingTheServiceWrites) {
  const auto writes = [](const std::function<void()>& policies) {
    const TFreshWorld world;
    policies();
    const std::int64_t t0 = Sim::UtcMs();
    RunLoop(30 * Hour);
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& call : Sim::Calls())
      if (call.Call == Sim::TCall::SetValue) out.emplace_back(call.AtMs - t0, call.Detail);
    return std::pair{out, Sim::Values(TView::Bits64, SettingsKey)};
  };
  const auto without = writes([] {});
  const auto with = writes([] {
    PolicyHours();
    Set(PolicyAu, "AlwaysAutoRebootAtScheduledTime", 1);
    Set(Policy, "ActiveHoursMaxRange", 99);
    Sim::FailCall(Sim::TCall::OpenKey, Win::ErrorAccessDenied, Mdm, -1);
  });
  EXPECT_EQ(with.first, without.first);
  ASSERT_FALSE(without.first.empty());
  EXPECT_EQ(with.second.size(), without.second.size());
  for (const auto& [name, value] : without.second) {
    ASSERT_TRUE(with.second.count(name)) << name;
    EXPECT_EQ(with.second.at(name).Data, value.Data) << name;
  }
}

}  // namespace
