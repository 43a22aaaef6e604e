// The simulated clock: virtual UTC, a time zone with a daylight-saving rule, and a
// Sleep that moves virtual time on at once.
#include "platform/sim/SimCalendar.h"
#include "platform/sim/SimWorld.h"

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
  const Sim::TCivilTime c = Sim::CivilOfMs(local);
  const auto field = [](int value) { return static_cast<std::uint16_t>(value); };
  return {field(c.Year), field(c.Month),  field(c.DayOfWeek), field(c.Day),
          field(c.Hour), field(c.Minute), field(c.Second),    field(c.Milliseconds)};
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
