// The check that matters to a user: the present local hour lies inside the window stored
// in the simulated settings key. The window is [start, end), twelve hours, across midnight
// if need be.
#pragma once

#include "TestNames.h"
#include "backends/sim/SimWindows.h"

inline bool PresentHourInStoredWindow() {
  constexpr const char* Key = TestNames::SettingsKey;
  const auto start = Sim::DwordValue(Sim::TView::Bits64, Key, "ActiveHoursStart");
  const auto end = Sim::DwordValue(Sim::TView::Bits64, Key, "ActiveHoursEnd");
  if (!start || !end || *end != (*start + 12) % 24) return false;
  const auto hour = static_cast<std::uint32_t>(Os::GetLocalTime().Hour);
  return (hour + 24 - *start) % 24 < 12;
}
