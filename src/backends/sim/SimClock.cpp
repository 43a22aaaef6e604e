// The simulated clock's knobs, GetLocalTime and Sleep.
#include "backends/sim/SimWorld.h"

namespace Sim {

namespace {

std::int64_t CivilMs(int year, int month, int day, int hour, int minute, int second, int ms) {
  return MsOfCivil({year, month, day, 0, hour, minute, second, ms});
}

constexpr std::int64_t MsPerMinute = 60000;

}  // namespace

TTimeZone CentralEurope() {
  TTimeZone zone;
  zone.BiasMinutes = 60;
  zone.DaylightStart = TTransition{3, 5, 0, 2};
  zone.DaylightEnd = TTransition{10, 5, 0, 3};
  return zone;
}

void SetTimeZone(const TTimeZone& zone) { TLockedWorld()->Clock.Zone = zone; }

void SetUtcMs(std::int64_t ms) { TLockedWorld()->Clock.UtcMs = ms; }

std::int64_t UtcMs() { return TLockedWorld()->Clock.UtcMs; }

void SetUtc(int year, int month, int day, int hour, int minute, int second, int ms) {
  SetUtcMs(CivilMs(year, month, day, hour, minute, second, ms));
}

void SetLocal(int year, int month, int day, int hour, int minute, int second, int ms) {
  TLockedWorld w;
  TClock& clock = w->Clock;
  const std::int64_t local = CivilMs(year, month, day, hour, minute, second, ms);
  // Daylight time is tried first, then standard time, so that where the local time is shown
  // twice the earlier instant wins.
  const std::int64_t asDaylight =
      local - (clock.Zone.BiasMinutes + clock.Zone.DaylightDeltaMinutes) * MsPerMinute;
  const std::int64_t asStandard = local - clock.Zone.BiasMinutes * MsPerMinute;
  clock.UtcMs = LocalOf(clock.Zone, asDaylight) == local ? asDaylight : asStandard;
}

std::int64_t LocalMs() {
  TLockedWorld w;
  return LocalOf(w->Clock.Zone, w->Clock.UtcMs);
}

void AdvanceMs(std::int64_t ms) { TLockedWorld()->Clock.Pass(ms); }

std::int64_t MonotonicMs() { return TLockedWorld()->Clock.MonotonicMs; }

void OnSleep(std::function<void(std::uint32_t)> hook) {
  TLockedWorld()->Clock.SleepHook = std::move(hook);
}

}  // namespace Sim

Os::TSystemTime Os::GetLocalTime() {
  // The clock is read under the lock and converted outside it, because every pass reads it.
  std::int64_t local = 0;
  {
    Sim::TLockedWorld w;
    local = Sim::LocalOf(w->Clock.Zone, w->Clock.UtcMs);
  }
  const Sim::TCivilTime c = Sim::CivilOfMs(local);
  const auto field = [](int value) { return static_cast<std::uint16_t>(value); };
  return {field(c.Year), field(c.Month),  field(c.DayOfWeek), field(c.Day),
          field(c.Hour), field(c.Minute), field(c.Second),    field(c.Milliseconds)};
}

void Os::Sleep(std::uint32_t ms) {
  std::function<void(std::uint32_t)> hook;
  {
    Sim::TLockedWorld w;
    w->Clock.Pass(ms);
    hook = w->Clock.SleepHook;
  }
  if (hook) hook(ms);
}
