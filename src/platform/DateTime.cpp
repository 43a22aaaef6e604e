#include "platform/DateTime.h"

#include <cmath>

namespace {

// The day 1899-12-30, counted in days from 1970-01-01.
constexpr std::int64_t EpochShift = -25569;
constexpr std::int64_t MSecsPerDayInt = 86400000;

// Returns the days since 1970-01-01 (Howard Hinnant's days-from-civil).
std::int64_t UnixDays(int y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
  return UnixDays(year, month, day) - EpochShift;
}

void CivilFromDays(std::int64_t days, int& year, unsigned& month, unsigned& day) {
  const std::int64_t z = days + EpochShift + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400) + (month <= 2 ? 1 : 0);
}

TDateTime EncodeDateTime(const Os::TSystemTime& t) {
  const auto days = DaysFromCivil(t.Year, t.Month, t.Day);
  const std::int64_t msOfDay =
      ((t.Hour * 60 + t.Minute) * 60 + t.Second) * std::int64_t{1000} + t.Milliseconds;
  return static_cast<double>(days) + static_cast<double>(msOfDay) / MSecsPerDay;
}

Os::TSystemTime DecodeDateTime(TDateTime value) {
  const auto totalMs = static_cast<std::int64_t>(std::llround(value * MSecsPerDay));
  std::int64_t days = totalMs / MSecsPerDayInt;
  std::int64_t msOfDay = totalMs % MSecsPerDayInt;
  if (msOfDay < 0) {
    msOfDay += MSecsPerDayInt;
    --days;
  }
  Os::TSystemTime t;
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days, year, month, day);
  t.Year = static_cast<std::uint16_t>(year);
  t.Month = static_cast<std::uint16_t>(month);
  t.Day = static_cast<std::uint16_t>(day);
  // 1899-12-30 was a Saturday.
  t.DayOfWeek = static_cast<std::uint16_t>(((days % 7) + 7 + 6) % 7);
  t.Hour = static_cast<std::uint16_t>(msOfDay / 3600000);
  t.Minute = static_cast<std::uint16_t>(msOfDay / 60000 % 60);
  t.Second = static_cast<std::uint16_t>(msOfDay / 1000 % 60);
  t.Milliseconds = static_cast<std::uint16_t>(msOfDay % 1000);
  return t;
}

std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
  return std::llround((a - b) * MSecsPerDay);
}

TDateTime Now() { return EncodeDateTime(Os::GetLocalTime()); }
