// A fresh simulated Windows for every test, with a clock in Central Europe.
#pragma once

#include <gtest/gtest.h>

#include "FreshWorld.h"
#include "TestNames.h"
#include "backends/sim/SimWindows.h"

inline constexpr const char* SettingsKey = TestNames::SettingsKey;

class SimTest : public ::testing::Test {
 protected:
  TFreshWorld FWorld;

  static std::optional<Sim::TValue> Stored(const std::string& name) {
    return Sim::GetValue(Sim::TView::Bits64, SettingsKey, name);
  }
};

// Returns the state the service reported last, or 0 (no state) when it reported none. Such
// a run fails here, saying so, where back() of an empty list would read past its end and
// end the whole run.
inline std::uint32_t LastReportedState() {
  const auto states = Sim::ReportedStates();
  if (!states.empty()) return states.back();
  ADD_FAILURE() << "the service reported no state";
  return 0;
}

// A guard for the hooks of a worker-loop run that a fault may keep from ending. Once the run
// passes its limit of virtual time (two days unless told otherwise), the guard ends it from
// the hook, with one failure. The loop catches what the guard throws, as it catches every
// error, and returns; sending the stop again would only keep it looping.
class TOverdueGuard {
 public:
  explicit TOverdueGuard(std::int64_t limitMs = 2 * 86400000LL) : FLimitMs(limitMs) {}

  void Check(std::int64_t elapsedMs) {
    if (elapsedMs <= FLimitMs) return;
    if (!FFired) ADD_FAILURE() << "the loop did not end";
    FFired = true;
    throw TOverdue{};
  }

 private:
  struct TOverdue {};
  std::int64_t FLimitMs;
  bool FFired = false;
};
