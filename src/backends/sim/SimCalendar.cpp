// The simulation's calendar, counted from 0001-01-01 (a Monday) by whole years and a
// table of month lengths, unlike the program's date code: the two are meant to differ.
#include "backends/sim/SimCalendar.h"

namespace Sim {

namespace {

constexpr std::int64_t MsPerMinute = 60000;
constexpr std::int64_t MsPerDay = 86400000;
constexpr int MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) { return month == 2 && IsLeap(year) ? 29 : MonthDays[month - 1]; }

// Days from 0001-01-01 to the first of January of year.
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

// 0 = Sunday; 0001-01-01 was a Monday.
int WeekdayOf(std::int64_t dayNumber) {
  return static_cast<int>((dayNumber + EpochOrdinal + 1) % 7);
}

// The day of a transition in that year: the Week-th (5 = last) DayOfWeek of Month.
std::int64_t TransitionDay(const TTransition& t, int year) {
  if (t.Week >= 5) {
    std::int64_t day = DayNumber(year, t.Month, DaysIn(year, t.Month));
    while (WeekdayOf(day) != t.DayOfWeek) --day;
    return day;
  }
  std::int64_t day = DayNumber(year, t.Month, 1);
  while (WeekdayOf(day) != t.DayOfWeek) ++day;
  return day + 7 * (t.Week - 1);
}

// The daylight period of one year on the standard clock.
struct TDaylightYear {
  std::int64_t Start = 0;
  std::int64_t End = 0;
};

TDaylightYear DaylightOf(const TTimeZone& zone, int year) {
  const TTransition& s = *zone.DaylightStart;
  const TTransition& e = *zone.DaylightEnd;
  TDaylightYear period;
  period.Start = TransitionDay(s, year) * MsPerDay + s.Hour * 3600000LL;
  // The end is given on the daylight clock; on the standard clock it is delta earlier.
  period.End = TransitionDay(e, year) * MsPerDay + e.Hour * 3600000LL -
               zone.DaylightDeltaMinutes * MsPerMinute;
  return period;
}

bool InDaylight(const TTimeZone& zone, std::int64_t utcMs) {
  if (!zone.DaylightStart || !zone.DaylightEnd) return false;
  const std::int64_t standard = utcMs + zone.BiasMinutes * MsPerMinute;
  const TDaylightYear period = DaylightOf(zone, CivilOfMs(standard).Year);
  if (period.Start < period.End) return standard >= period.Start && standard < period.End;
  return standard >= period.Start || standard < period.End;
}

}  // namespace

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t DayNumber(int year, int month, int day) {
  return OrdinalDay(year, month, day) - EpochOrdinal;
}

TCivilTime CivilOfMs(std::int64_t ms) {
  const std::int64_t dayNumber = FloorDiv(ms, MsPerDay);
  std::int64_t ofDay = ms - dayNumber * MsPerDay;
  // The date of the last day asked for, per thread: the clock is read in every pass.
  thread_local std::int64_t lastDay = -1;
  thread_local TCivilTime date;
  if (dayNumber != lastDay) {
    const std::int64_t ordinal = dayNumber + EpochOrdinal;
    int year = static_cast<int>(ordinal * 400 / 146097) + 1;
    while (DaysBeforeYear(year) > ordinal) --year;
    while (DaysBeforeYear(year + 1) <= ordinal) ++year;
    std::int64_t left = ordinal - DaysBeforeYear(year);
    int month = 1;
    while (left >= DaysIn(year, month)) left -= DaysIn(year, month++);
    date = TCivilTime{year, month, static_cast<int>(left) + 1, WeekdayOf(dayNumber), 0, 0, 0, 0};
    lastDay = dayNumber;
  }
  TCivilTime t = date;
  t.Hour = static_cast<int>(ofDay / 3600000);
  ofDay %= 3600000;
  t.Minute = static_cast<int>(ofDay / 60000);
  ofDay %= 60000;
  t.Second = static_cast<int>(ofDay / 1000);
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
