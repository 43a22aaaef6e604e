// The program's date and time code, on its own and against the simulation's calendar,
// which is written apart from it: a fault in one cannot agree with itself.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FreshWorld.h"
#include "backends/sim/SimWindows.h"
#include "platform/DateTime.h"

namespace {

TEST(DateTime, EncodesAndDecodesToTheMillisecond) {
  const struct {
    Os::TSystemTime Time;
    double Days;
  } cases[] = {
      {{1899, 12, 6, 30, 0, 0, 0, 0}, 0.0},
      {{1900, 1, 1, 1, 12, 0, 0, 0}, 2.5},
      {{2026, 12, 5, 18, 13, 59, 59, 999}, 46374.0 + 50399.999 / 86400.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(EncodeDateTime(c.Time), c.Days, 1e-9);
    const auto back = DecodeDateTime(EncodeDateTime(c.Time));
    EXPECT_EQ(back.Year, c.Time.Year);
    EXPECT_EQ(back.Day, c.Time.Day);
    EXPECT_EQ(back.DayOfWeek, c.Time.DayOfWeek);
    EXPECT_EQ(back.Hour, c.Time.Hour);
    EXPECT_EQ(back.Milliseconds, c.Time.Milliseconds);
  }
}

// Around leap days, the turn of the year and both daylight-saving changes of Central
// Europe: the simulated clock at a UTC instant shows the local time of the table, and
// the program's conversions of it agree with the simulation's own calendar.
TEST(DateTime, ConversionsAgreeWithTheSimulationsCalendar) {
  const struct {
    const char* Name;
    Sim::TCivilTime Utc;
    Sim::TCivilTime Local;
  } cases[] = {
      {"1900 has no leap day",
       {1900, 2, 28, 3, 22, 59, 59, 999},
       {1900, 2, 28, 3, 23, 59, 59, 999}},
      {"and goes on with March", {1900, 2, 28, 3, 23, 0, 0, 0}, {1900, 3, 1, 4, 0, 0, 0, 0}},
      {"2000 has one", {2000, 2, 28, 1, 23, 0, 0, 0}, {2000, 2, 29, 2, 0, 0, 0, 0}},
      {"leap day 2024", {2024, 2, 29, 4, 12, 0, 0, 1}, {2024, 2, 29, 4, 13, 0, 0, 1}},
      {"after leap day 2024", {2024, 2, 29, 4, 23, 30, 0, 0}, {2024, 3, 1, 5, 0, 30, 0, 0}},
      {"last moment of 2026",
       {2026, 12, 31, 4, 22, 59, 59, 999},
       {2026, 12, 31, 4, 23, 59, 59, 999}},
      {"first moment of 2027", {2026, 12, 31, 4, 23, 0, 0, 0}, {2027, 1, 1, 5, 0, 0, 0, 0}},
      {"before daylight saving",
       {2026, 3, 29, 0, 0, 59, 59, 999},
       {2026, 3, 29, 0, 1, 59, 59, 999}},
      {"daylight saving begins", {2026, 3, 29, 0, 1, 0, 0, 0}, {2026, 3, 29, 0, 3, 0, 0, 0}},
      {"last daylight moment",
       {2026, 10, 25, 0, 0, 59, 59, 999},
       {2026, 10, 25, 0, 2, 59, 59, 999}},
      {"daylight saving ends", {2026, 10, 25, 0, 1, 0, 0, 0}, {2026, 10, 25, 0, 2, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFreshWorld world;
    Sim::SetUtcMs(Sim::MsOfCivil(c.Utc));
    const Os::TSystemTime shown = Os::GetLocalTime();
    const Sim::TCivilTime& l = c.Local;
    EXPECT_EQ(Sim::CivilOfMs(Sim::LocalMs()).DayOfWeek, l.DayOfWeek);
    EXPECT_EQ((std::vector<int>{shown.Year, shown.Month, shown.Day, shown.DayOfWeek, shown.Hour,
                                shown.Minute, shown.Second, shown.Milliseconds}),
              (std::vector<int>{l.Year, l.Month, l.Day, l.DayOfWeek, l.Hour, l.Minute, l.Second,
                                l.Milliseconds}));
    // The program's day count of that moment, and its fields back from it.
    EXPECT_EQ(std::llround(Now() * MSecsPerDay), Sim::LocalMs());
    const Os::TSystemTime back = DecodeDateTime(Now());
    EXPECT_EQ((std::vector<int>{back.Year, back.Month, back.Day, back.DayOfWeek, back.Hour,
                                back.Minute, back.Second, back.Milliseconds}),
              (std::vector<int>{l.Year, l.Month, l.Day, l.DayOfWeek, l.Hour, l.Minute, l.Second,
                                l.Milliseconds}));
    const std::int64_t day = Sim::MsOfCivil({l.Year, l.Month, l.Day, 0, 0, 0, 0, 0}) / 86400000;
    EXPECT_EQ(DaysFromCivil(l.Year, static_cast<unsigned>(l.Month), static_cast<unsigned>(l.Day)),
              day);
    int year = 0;
    unsigned month = 0, dayOfMonth = 0;
    CivilFromDays(day, year, month, dayOfMonth);
    EXPECT_EQ((std::vector<int>{year, static_cast<int>(month), static_cast<int>(dayOfMonth)}),
              (std::vector<int>{l.Year, l.Month, l.Day}));
  }
}

}  // namespace
