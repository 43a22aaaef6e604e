// The simulated clock: virtual UTC, a time zone with a daylight-saving rule, and a Sleep
// that moves virtual time on at once. Nothing moves the clock but these knobs, Sleep and
// the cost of a call (SimCalls.h).
#pragma once

#include <cstdint>
#include <functional>

#include "backends/sim/SimCalendar.h"

namespace Sim {

// ---- Knobs -------------------------------------------------------------------------

// Central Europe: +1 hour, +2 from the last Sunday of March 02:00 to the last Sunday of
// October 03:00.
TTimeZone CentralEurope();

void SetTimeZone(const TTimeZone& zone);

// Virtual UTC as milliseconds since 1899-12-30 00:00.
void SetUtcMs(std::int64_t ms);
std::int64_t UtcMs();
void SetUtc(int year, int month, int day, int hour, int minute = 0, int second = 0, int ms = 0);
// Sets the clock so that the local time is as given (the first of two, where it is shown twice).
void SetLocal(int year, int month, int day, int hour, int minute = 0, int second = 0, int ms = 0);
void AdvanceMs(std::int64_t ms);
// The local wall-clock reading in milliseconds since 1899-12-30 00:00, to see it move.
std::int64_t LocalMs();

// Called after every Sleep, with the virtual time already moved on.
void OnSleep(std::function<void(std::uint32_t ms)> hook);

// ---- State -------------------------------------------------------------------------

struct TClock {
  std::int64_t UtcMs = 0;
  TTimeZone Zone;
  std::function<void(std::uint32_t)> SleepHook;
};

}  // namespace Sim
