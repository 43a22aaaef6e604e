#include <set>

#include "SimFixture.h"
#include "activehours/uServiceImpl.h"

namespace {

using Impl = TQuiventhalmorServiceImpl;

class ActiveHours : public SimTest {};

TEST_F(ActiveHours, WindowStartsAtThePresentHourForEveryHourOfTheDay) {
  for (int hour = 0; hour < 24; ++hour) {
    SCOPED_TRACE(hour);
    Sim::SetLocal(2026, 12, 18, hour, 59, 59, 999);
    Impl::UpdateActiveHours();
    const auto wantedEnd = static_cast<std::uint32_t>((hour + 12) % 24);
    EXPECT_EQ(Stored("ActiveHoursStart")->Data, Sim::Dword(static_cast<std::uint32_t>(hour)).Data);
    EXPECT_EQ(Stored("ActiveHoursEnd")->Data, Sim::Dword(wantedEnd).Data);
  }
}

TEST_F(ActiveHours, HourChangesExactlyOnTheFullHour) {
  Sim::SetLocal(2026, 12, 18, 13, 59, 59, 999);
  EXPECT_EQ(Impl::GetCurrentHour(), 13);
  Sim::AdvanceMs(1);
  EXPECT_EQ(Impl::GetCurrentHour(), 14);
}

// Walks the night of a daylight-saving change minute by minute.
std::vector<int> HoursThroughTheNight(int month, int day) {
  Sim::SetLocal(2026, month, day, 0, 0);
  std::vector<int> hours;
  for (int minute = 0; minute < 5 * 60; ++minute) {
    hours.push_back(Impl::GetCurrentHour());
    Sim::AdvanceMs(60000);
  }
  return hours;
}

TEST_F(ActiveHours, DaylightSavingChangesGiveTheWallClockHour) {
  const auto spring = HoursThroughTheNight(3, 29);
  EXPECT_EQ(std::set<int>(spring.begin(), spring.end()), (std::set<int>{0, 1, 3, 4, 5}));

  const auto autumn = HoursThroughTheNight(10, 25);
  EXPECT_EQ(std::count(autumn.begin(), autumn.end(), 2), 120);  // 02:00-02:59 twice
  EXPECT_EQ(autumn.back(), 3);
}

TEST_F(ActiveHours, RepeatedHourGivesTheSameWindowAndWritesNothingTheSecondTime) {
  Sim::SetLocal(2026, 10, 25, 2, 30);  // the first 02:30, still summer time
  Impl::UpdateActiveHours();
  Sim::AdvanceMs(3600000);  // the second 02:30
  EXPECT_EQ(Impl::GetCurrentHour(), 2);
  Sim::ClearCalls();
  Impl::UpdateActiveHours();
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::SetValue), 0u);
  EXPECT_EQ(Stored("ActiveHoursEnd")->Data, Sim::Dword(14).Data);
}

}  // namespace
