// The simulated clock: virtual UTC, a time zone with a daylight-saving rule, and a
// Sleep that moves virtual time on at once.
#include "platform/DateTime.h"
#include "platform/sim/SimWorld.h"

namespace Sim {

namespace {

constexpr std::int64_t MsPerMinute = 60000;
constexpr std::int64_t MsPerDay = 86400000;

int DayOfWeek(std::int64_t days) { return static_cast<int>(((days % 7) + 7 + 6) % 7); }

// The transition of that year as a local time in ms, on the clock shown before it.
std::int64_t TransitionMs(const TTransition& t, int year) {
  const auto month = static_cast<unsigned>(t.Month);
  const std::int64_t first = DaysFromCivil(year, month, 1);
  std::int64_t day = first + (t.DayOfWeek - DayOfWeek(first) + 7) % 7 + (t.Week - 1) * 7;
  const unsigned nextMonth = month == 12 ? 1 : month + 1;
  const std::int64_t nextFirst = DaysFromCivil(month == 12 ? year + 1 : year, nextMonth, 1);
  while (day >= nextFirst) day -= 7;
  return day * MsPerDay + t.Hour * 3600000LL;
}

int YearOf(std::int64_t ms) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(ms >= 0 ? ms / MsPerDay : (ms - MsPerDay + 1) / MsPerDay, year, month, day);
  return year;
}

bool InDaylight(const TTimeZone& zone, std::int64_t utcMs) {
  if (!zone.DaylightStart || !zone.DaylightEnd) return false;
  const std::int64_t standard = utcMs + zone.BiasMinutes * MsPerMinute;
  const int year = YearOf(standard);
  const std::int64_t start = TransitionMs(*zone.DaylightStart, year);
  // The end is given on the daylight clock; on the standard clock it is delta earlier.
  const std::int64_t end =
      TransitionMs(*zone.DaylightEnd, year) - zone.DaylightDeltaMinutes * MsPerMinute;
  if (start < end) return standard >= start && standard < end;
  return standard >= start || standard < end;
}

std::int64_t LocalOf(const TTimeZone& zone, std::int64_t utcMs) {
  const int delta = InDaylight(zone, utcMs) ? zone.DaylightDeltaMinutes : 0;
  return utcMs + (zone.BiasMinutes + delta) * MsPerMinute;
}

std::int64_t CivilMs(int year, int month, int day, int hour, int minute, int second, int ms) {
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * MsPerDay +
         ((hour * 60LL + minute) * 60 + second) * 1000 + ms;
}

}  // namespace

TTimeZone CentralEurope() {
  TTimeZone zone;
  zone.BiasMinutes = 60;
  zone.DaylightStart = TTransition{3, 5, 0, 2};
  zone.DaylightEnd = TTransition{10, 5, 0, 3};
  return zone;
}

void SetTimeZone(const TTimeZone& zone) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.Zone = zone;
}

void SetUtcMs(std::int64_t ms) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.UtcMs = ms;
}

std::int64_t UtcMs() {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return w.UtcMs;
}

void SetUtc(int year, int month, int day, int hour, int minute, int second, int ms) {
  SetUtcMs(CivilMs(year, month, day, hour, minute, second, ms));
}

void SetLocal(int year, int month, int day, int hour, int minute, int second, int ms) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  const std::int64_t local = CivilMs(year, month, day, hour, minute, second, ms);
  // Try standard time first, then daylight time: the earlier of two readings wins.
  const std::int64_t asDaylight =
      local - (w.Zone.BiasMinutes + w.Zone.DaylightDeltaMinutes) * MsPerMinute;
  const std::int64_t asStandard = local - w.Zone.BiasMinutes * MsPerMinute;
  w.UtcMs = LocalOf(w.Zone, asDaylight) == local ? asDaylight : asStandard;
}

std::int64_t LocalMs() {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return Sim::LocalOf(w.Zone, w.UtcMs);
}

void AdvanceMs(std::int64_t ms) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.UtcMs += ms;
}

void OnSleep(std::function<void(std::uint32_t)> hook) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.SleepHook = std::move(hook);
}

}  // namespace Sim

Os::TSystemTime Os::GetLocalTime() {
  Sim::TWorld& w = Sim::World();
  std::int64_t local = 0;
  {
    std::lock_guard<std::mutex> guard(w.Mutex);
    local = Sim::LocalOf(w.Zone, w.UtcMs);
  }
  return DecodeDateTime(static_cast<double>(local) / MSecsPerDay);
}

void Os::Sleep(std::uint32_t ms) {
  Sim::TWorld& w = Sim::World();
  std::function<void(std::uint32_t)> hook;
  {
    std::lock_guard<std::mutex> guard(w.Mutex);
    w.UtcMs += ms;
    hook = w.SleepHook;
  }
  if (hook) hook(ms);
}
