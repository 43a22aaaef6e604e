// The simulation's calendar, counted from 0001-01-01 (a Monday) by whole years and a
// table of month lengths, unlike the program's date code: the two are meant to differ.
#include "backends/sim/SimCalendar.h"

namespace Sim {

namespace {

constexpr std::int64_t MsPerMinute = 60000;
constexpr std::int64_t MsPerHour = 3600000;
constexpr std::int64_t MsPerDay = 86400000;
constexpr int MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) { return month == 2 && IsLeap(year) ? 29 : MonthDays[month - 1]; }

// Returns the days from 0001-01-01 to the first of January of year.
std::int64_t DaysBeforeYear(int year) {
  const std::int64_t y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400;
}

std::int64_t OrdinalDay(int year, int month, int day) {
  std::int64_t days = DaysBeforeYear(year);
  for (int m = 1; m < month; ++m) days += DaysIn(year, m);
  return days + day - 1;
}

const std::int64_t EpochOrdinal = OrdinalDay(1899, 12, 30);

// Returns the days from 1899-12-30 to a Gregorian date, for years from 1 on.
std::int64_t DayNumber(int year, int month, int day) {
  return OrdinalDay(year, month, day) - EpochOrdinal;
}

// Returns the weekday, 0 for Sunday; 0001-01-01 was a Monday.
int WeekdayOf(std::int64_t dayNumber) {
  return static_cast<int>((dayNumber + EpochOrdinal + 1) % 7);
}

// Divides rounding down, so that days before the epoch come out right too.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Returns the instant of a transition in that year, on the clock shown before it: the
// Week-th DayOfWeek of Month at Hour:00, where week 5, past the month's last such day,
// means that last one.
std::int64_t TransitionMs(const TTransition& t, int year) {
  const std::int64_t first = DayNumber(year, t.Month, 1);
  std::int64_t day = first + (t.DayOfWeek - WeekdayOf(first) + 7) % 7 + 7 * (t.Week - 1);
  while (day >= first + DaysIn(year, t.Month)) day -= 7;
  return day * MsPerDay + t.Hour * MsPerHour;
}

bool InDaylight(const TTimeZone& zone, std::int64_t utcMs) {
  if (!zone.DaylightStart || !zone.DaylightEnd) return false;
  const std::int64_t standard = utcMs + zone.BiasMinutes * MsPerMinute;
  const int year = CivilOfMs(standard).Year;
  const std::int64_t start = TransitionMs(*zone.DaylightStart, year);
  // The end is given on the daylight clock; on the standard clock it is delta earlier.
  const std::int64_t end =
      TransitionMs(*zone.DaylightEnd, year) - zone.DaylightDeltaMinutes * MsPerMinute;
  if (start < end) return standard >= start && standard < end;
  return standard >= start || standard < end;
}

}  // namespace

TCivilTime CivilOfMs(std::int64_t ms) {
  const std::int64_t dayNumber = FloorDiv(ms, MsPerDay);
  const std::int64_t ordinal = dayNumber + EpochOrdinal;
  int year = static_cast<int>(ordinal * 400 / 146097) + 1;
  while (DaysBeforeYear(year) > ordinal) --year;
  while (DaysBeforeYear(year + 1) <= ordinal) ++year;
  std::int64_t left = ordinal - DaysBeforeYear(year);
  int month = 1;
  while (left >= DaysIn(year, month)) left -= DaysIn(year, month++);
  TCivilTime t{year, month, static_cast<int>(left) + 1, WeekdayOf(dayNumber), 0, 0, 0, 0};
  const std::int64_t ofDay = ms - dayNumber * MsPerDay;
  t.Hour = static_cast<int>(ofDay / MsPerHour);
  t.Minute = static_cast<int>(ofDay / MsPerMinute % 60);
  t.Second = static_cast<int>(ofDay / 1000 % 60);
  t.Milliseconds = static_cast<int>(ofDay % 1000);
  return t;
}

std::int64_t MsOfCivil(const TCivilTime& t) {
  return DayNumber(t.Year, t.Month, t.Day) * MsPerDay +
         ((t.Hour * 60LL + t.Minute) * 60 + t.Second) * 1000 + t.Milliseconds;
}

std::int64_t LocalOf(const TTimeZone& zone, std::int64_t utcMs) {
  const int delta = InDaylight(zone, utcMs) ? zone.DaylightDeltaMinutes : 0;
  return utcMs + (zone.BiasMinutes + delta) * MsPerMinute;
}

}  // namespace Sim
