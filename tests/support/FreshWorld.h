// The world set-up that tests, table rows and benchmarks share: a fresh simulated Windows
// in Central Europe at a local time. The hooks given to the world are cleared when the
// set-up goes, so none outlives what it captured.
#pragma once

#include "platform/sim/SimWindows.h"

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
  }
};
