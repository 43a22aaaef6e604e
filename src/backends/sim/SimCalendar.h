// The simulation's own calendar: days, fields and the daylight-saving rule. It shares
// nothing with the program's date and time code, so that a fault there cannot agree with
// itself in a test; tests check that code against CivilOfMs and MsOfCivil.
#pragma once

#include <cstdint>
#include <optional>

namespace Sim {

// A daylight-saving change as Windows describes it: the Week-th (5 = last) DayOfWeek
// (0 = Sunday) of Month at Hour:00 local time as shown before the change.
struct TTransition {
  int Month = 0;
  int Week = 0;
  int DayOfWeek = 0;
  int Hour = 0;
};

struct TTimeZone {
  int BiasMinutes = 0;  // local standard time = UTC + BiasMinutes
  std::optional<TTransition> DaylightStart;
  std::optional<TTransition> DaylightEnd;
  int DaylightDeltaMinutes = 60;
};

// A date and time as fields; CivilOfMs and MsOfCivil convert it from and to milliseconds
// since 1899-12-30.
struct TCivilTime {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int DayOfWeek = 0;  // 0 = Sunday
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Milliseconds = 0;
};
TCivilTime CivilOfMs(std::int64_t ms);
std::int64_t MsOfCivil(const TCivilTime& time);

// Returns the local time of a UTC instant under the zone's rule.
std::int64_t LocalOf(const TTimeZone& zone, std::int64_t utcMs);

}  // namespace Sim
