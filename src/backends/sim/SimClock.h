// The simulated clock: virtual UTC, a time zone with a daylight-saving rule, the virtual time
// that has passed, and a Sleep that moves virtual time on at once. Only these knobs, Sleep,
// a wait's limit (SimSignals.cpp) and the cost of a call (SimCalls.h) move the clock.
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
// Sets the clock so that the local time is as given; where that time is shown twice, it
// takes the first.
void SetLocal(int year, int month, int day, int hour, int minute = 0, int second = 0, int ms = 0);
// Lets ms of virtual time pass: the wall clock and the monotonic time move on alike.
void AdvanceMs(std::int64_t ms);
// The virtual milliseconds that have passed since the world was made. Setting the wall clock
// leaves it as it is, as setting Windows' clock leaves the time since boot.
std::int64_t MonotonicMs();
// Returns the local wall-clock reading in milliseconds since 1899-12-30 00:00, so that a test
// can watch it move.
std::int64_t LocalMs();

// Sets the hook that every Sleep calls once the virtual time has moved on.
void OnSleep(std::function<void(std::uint32_t ms)> hook);

// ---- State -------------------------------------------------------------------------

struct TClock {
  std::int64_t UtcMs = 0;
  std::int64_t MonotonicMs = 0;
  TTimeZone Zone;
  std::function<void(std::uint32_t)> SleepHook;

  // The one way virtual time passes; everything that sets the wall clock sets UtcMs alone.
  void Pass(std::int64_t ms) {
    UtcMs += ms;
    MonotonicMs += ms;
  }
};

}  // namespace Sim
