// The world set-up that tests, table rows and benchmarks share: a fresh simulated Windows
// in Central Europe at a local time. When the set-up is destroyed, it clears the hooks given
// to the world, so that none outlives what it captured, and puts a new world in its place.
// The new world collects what the old one still runs (a main routine finishing after its
// dispatcher has returned) before the test's process ends.
#pragma once

#include "backends/sim/SimWindows.h"

class TFreshWorld {
 public:
  explicit TFreshWorld(int year = 2026, int month = 12, int day = 18, int hour = 9,
                       int minute = 30) {
    Sim::Reset();
    Sim::SetTimeZone(Sim::CentralEurope());
    Sim::SetLocal(year, month, day, hour, minute);
  }
  TFreshWorld(const TFreshWorld&) = delete;
  TFreshWorld& operator=(const TFreshWorld&) = delete;
  ~TFreshWorld() {
    Sim::OnSleep(nullptr);
    Sim::OnIdleWait(nullptr);
    Sim::OnKeyOpened(nullptr);
    Sim::Reset();
  }
};
