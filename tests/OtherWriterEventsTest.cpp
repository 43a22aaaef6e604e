// Another program that writes the active hours while the service runs: one warning per value
// and hour, naming what it found and what the service wrote back; none for the service's own
// moves (its first update, a new hour, a clock set back). Each change is also recorded for
// /status in a volatile key of the service's own, and a record that cannot be written changes
// nothing else.
#include <functional>

#include "SimFixture.h"
#include "WorkerLoopHarness.h"
#include "constants/OtherWriterState.h"
#include "os/WinValues.h"
#include "platform/DateTime.h"
#include "service/OtherWriterEvents.h"

namespace {

constexpr std::int64_t Minute = 60000;

struct TStep {
  std::int64_t AtMs;  // after the start of the run, at 09:58:00
  std::function<void()> Action;
};

std::function<void()> Put(const char* name, const Sim::TValue& value) {
  return [name, value] { Sim::PlantValue(Sim::TView::Bits64, SettingsKey, name, value); };
}

// The first lines of the warnings a run of the loop wrote with the steps, one update past
// the last step.
std::vector<std::string> WarningsOfRun(const std::vector<TStep>& steps) {
  TWorkerLoopHarness loop;
  TOverdueGuard overdue(3 * 3600000);
  const std::int64_t endMs = steps.back().AtMs + Minute + 200;
  std::size_t next = 0;
  std::int64_t slept = 0;
  Sim::OnSleep([&](std::uint32_t ms) {
    slept += ms;
    while (next < steps.size() && steps[next].AtMs <= slept) steps[next++].Action();
    if (slept >= endMs) ServiceController(Win::ServiceControlStop);
    overdue.Check(slept);
  });
  loop.Run();
  std::vector<std::string> lines;
  for (const auto& e : Sim::Events()) {
    if (e.Id != TOtherWriterEvents::WarningId) continue;
    EXPECT_EQ(e.Type, Win::EventlogWarningType);
    EXPECT_EQ(e.Source, TestNames::ServiceName);
    lines.push_back(e.Text.substr(0, e.Text.find("\r\n")));
  }
  return lines;
}

std::string Line(const char* name, const std::string& found, int own) {
  return std::string("Another program changed the active hours: ") + name + " " + found +
         " where the service had written " + std::to_string(own) + " for this hour; it wrote " +
         std::to_string(own) + " back.";
}

class OtherWriter : public SimTest {};

TEST_F(OtherWriter, OneWarningPerValueAndHourAndNoneForTheServicesOwnMoves) {
  using Sim::Dword;
  static constexpr const char* start = "ActiveHoursStart";
  static constexpr const char* end = "ActiveHoursEnd";
  // The service writes 10 and 22 at 10:00:00.2, 2 minutes and 200 ms into the run.
  const struct {
    const char* Name;
    std::function<void()> Before;
    std::vector<TStep> Steps;
    std::vector<std::string> Warnings;
  } cases[] = {
      {"the start changed in the hour",
       [] {},
       {{5 * Minute, Put(start, Dword(8))}},
       {Line(start, "held 8", 10)}},
      {"the start changed three times in the hour",
       [] {},
       {{5 * Minute, Put(start, Dword(8))},
        {20 * Minute, Put(start, Dword(8))},
        {40 * Minute, Put(start, Dword(7))}},
       {Line(start, "held 8", 10)}},
      {"both changed",
       [] {},
       {{5 * Minute, Put(start, Dword(8))}, {5 * Minute, Put(end, Dword(20))}},
       {Line(start, "held 8", 10), Line(end, "held 20", 22)}},
      {"the end changed in this hour and the next",
       [] {},
       {{5 * Minute, Put(end, Dword(17))}, {65 * Minute, Put(end, Dword(17))}},
       {Line(end, "held 17", 22), Line(end, "held 17", 23)}},
      {"the end changed to fewer than 4 bytes",
       [] {},
       {{5 * Minute, Put(end, {Win::RegDword, {22, 0}})}},
       {Line(end, "held fewer than 4 bytes", 22)}},
      {"the end changed to its largest number",
       [] {},
       {{5 * Minute, Put(end, Dword(0xFFFFFFFF))}},
       {Line(end, "held 4294967295", 22)}},
      {"the number the service wrote, written again",
       [] {},
       {{5 * Minute, Put(start, Dword(10))}},
       {}},
      {"a change found by the update that writes the new hour",
       [] {},
       {{100000, Put(start, Dword(8))}},
       {}},
      {"other hours in the key before the start",
       [] {
         Put(start, Dword(3))();
         Put(end, Dword(15))();
       },
       {{30000, [] {}}},
       {}},
      {"the clock set back across the hour and on again",
       [] {},
       {{2 * Minute + 300, [] { Sim::AdvanceMs(-Minute); }}, {3 * Minute + 300, [] {}}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFreshWorld world(2026, 12, 18, 9, 58);
    c.Before();
    EXPECT_EQ(WarningsOfRun(c.Steps), c.Warnings);
    // Set back within a minute: the run ends one update after the last step.
    const auto hour = static_cast<std::uint32_t>(Os::GetLocalTime().Hour);
    EXPECT_EQ(Sim::DwordValue(Sim::TView::Bits64, SettingsKey, start), hour);
    EXPECT_EQ(Sim::DwordValue(Sim::TView::Bits64, SettingsKey, end), (hour + 12) % 24);
  }
}

// The whole entry, and a value gone altogether, as the update found them.
TEST_F(OtherWriter, EntryNamesTheKeyAndTheCure) {
  TOtherWriterEvents events;
  const TActiveHoursUpdate first{14, 2, {true, 14}, {true, 2}};
  EXPECT_TRUE(events.Next(first).empty());
  TActiveHoursUpdate later = first;
  later.Start = {};
  EXPECT_EQ(events.Next(later),
            (std::vector<std::string>{
                "Another program changed the active hours: ActiveHoursStart was missing where "
                "the service had written 14 for this hour; it wrote 14 back.\r\n"
                "Key: HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings\r\n"
                "A scheduled task or setup script that sets ActiveHoursStart and ActiveHoursEnd "
                "works against the service: remove it. This entry comes at most once an hour for "
                "each value."}));
}

// The minute of a local time, as the record counts it.
std::uint32_t MinuteOf(int hour, int minute) {
  return static_cast<std::uint32_t>(DaysFromCivil(2026, 12, 18) * 1440 + hour * 60 + minute);
}

std::optional<std::uint32_t> Recorded(const std::string& name) {
  return Sim::DwordValue(Sim::TView::Bits64, OtherWriterState::Key, name);
}

TEST_F(OtherWriter, RecordsEachChangeWhereStatusReadsItUntilWindowsRestarts) {
  using Sim::Dword;
  const TFreshWorld world(2026, 12, 18, 9, 58);
  const auto warnings = WarningsOfRun({{5 * Minute, Put("ActiveHoursStart", Dword(8))},
                                       {20 * Minute, Put("ActiveHoursStart", Dword(8))},
                                       {30 * Minute, Put("ActiveHoursEnd", {Win::RegDword, {1}})},
                                       {40 * Minute, Put("ActiveHoursStart", Dword(7))}});
  EXPECT_EQ(warnings.size(), 2u);
  // Each change is found by the update after it, which begins within a minute and a pass.
  const auto at = Recorded("ActiveHoursStartFoundAt");
  ASSERT_TRUE(at.has_value());
  EXPECT_GE(*at, MinuteOf(10, 38));
  EXPECT_LE(*at, MinuteOf(10, 39));
  EXPECT_EQ(Recorded("ActiveHoursStartFound"), 7u);
  EXPECT_EQ(Recorded("ActiveHoursStartCount"), 3u);
  EXPECT_EQ(Recorded("ActiveHoursEndCount"), 1u);
  const auto noNumber =
      Sim::GetValue(Sim::TView::Bits64, OtherWriterState::Key, "ActiveHoursEndFound");
  ASSERT_TRUE(noNumber.has_value());
  EXPECT_EQ(noNumber->Type, Win::RegNone);
  EXPECT_TRUE(noNumber->Data.empty());
  EXPECT_EQ(Sim::Values(Sim::TView::Bits64, OtherWriterState::Key).size(), 6u)
      << "three values for each value changed, nothing else";
  Sim::RestartWindows();
  EXPECT_FALSE(Sim::KeyExists(Sim::TView::Bits64, OtherWriterState::Key));
  EXPECT_TRUE(Sim::DwordValue(Sim::TView::Bits64, SettingsKey, "ActiveHoursStart").has_value());
}

TEST_F(OtherWriter, ARecordThatCannotBeWrittenChangesNothingElse) {
  const struct {
    const char* Name;
    Sim::TCall Call;
    const char* Value;
  } cases[] = {{"the key refused", Sim::TCall::CreateVolatileKey, ""},
               {"the count refused", Sim::TCall::SetValue, "ActiveHoursStartCount"},
               {"the time refused", Sim::TCall::SetValue, "ActiveHoursStartFoundAt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFreshWorld world(2026, 12, 18, 9, 58);
    Sim::FailCall(c.Call, Win::ErrorAccessDenied, c.Value, -1);
    EXPECT_EQ(WarningsOfRun({{5 * Minute, Put("ActiveHoursStart", Sim::Dword(8))},
                             {7 * Minute, Put("ActiveHoursStart", Sim::Dword(8))}}),
              (std::vector<std::string>{Line("ActiveHoursStart", "held 8", 10)}));
    EXPECT_EQ(Sim::Events().size(), 1u) << "the warning alone: nothing of the record";
    EXPECT_EQ(Sim::DwordValue(Sim::TView::Bits64, SettingsKey, "ActiveHoursStart"), 10u);
    EXPECT_FALSE(Recorded("ActiveHoursStartFoundAt").has_value());
  }
}

// The count covers the 24 hours up to the last change found; a clock set back drops the
// changes it leaves in its future.
TEST_F(OtherWriter, CountsTheChangesOfTheLast24Hours) {
  const TFreshWorld world(2026, 12, 18, 9, 58);
  TOtherWriterRecord record;
  const TDateTime day0 = EncodeDateTime({2026, 12, 5, 18, 8, 0, 0, 0});
  const TValueFound eight{true, 8};
  record.Note(0, eight, day0);
  record.Note(0, eight, day0 + 1.0 / 24);
  EXPECT_EQ(record.CountOf(0), 2u);
  record.Note(0, eight, day0 + 1.0 + 1.0 / 1440);
  EXPECT_EQ(record.CountOf(0), 2u) << "the first change is more than 24 hours before";
  EXPECT_EQ(Recorded("ActiveHoursStartCount"), 2u);
  record.Note(0, eight, day0 + 0.5);
  EXPECT_EQ(record.CountOf(0), 2u) << "the clock set back: what lies after it is gone";
  EXPECT_EQ(record.CountOf(1), 0u);
}

}  // namespace
