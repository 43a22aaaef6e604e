// The simulated clock's own promises, which no contract row can observe because no call of
// the boundary sets the clock: setting the wall clock leaves the time that has passed as it
// is, and everything that lets time pass moves both alike. A monotonic reading that came
// from the wall clock, virtual or real, fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "FreshWorld.h"
#include "backends/sim/SimWindows.h"
#include "os/Os.h"

namespace {

TEST(SimClock, SettingTheWallClockLeavesMonotonicTime) {
  const TFreshWorld world;
  const struct {
    const char* Name;
    std::function<void()> Set;
  } settings[] = {
      {"a year back", [] { Sim::SetUtc(2025, 12, 18, 8, 30); }},
      {"a day forward", [] { Sim::SetLocal(2026, 12, 19, 9, 30); }},
      {"one millisecond back", [] { Sim::SetUtcMs(Sim::UtcMs() - 1); }},
      {"to the epoch", [] { Sim::SetUtcMs(0); }},
  };
  Os::Sleep(1500);
  for (const auto& setting : settings) {
    SCOPED_TRACE(setting.Name);
    const std::int64_t before = Sim::MonotonicMs();
    const std::int64_t wallBefore = Sim::UtcMs();
    setting.Set();
    ASSERT_NE(Sim::UtcMs(), wallBefore) << "the setting moved no wall clock";
    EXPECT_EQ(Sim::MonotonicMs(), before);
  }
}

TEST(SimClock, PassingTimeMovesTheWallClockAndMonotonicTimeAlike) {
  const TFreshWorld world;
  const Os::TSignal never = Os::CreateSignal();
  ASSERT_TRUE(never);
  Sim::SetCallCost(Sim::TCall::CreateSignal, 7);
  const struct {
    const char* Name;
    std::int64_t Ms;
    std::function<void()> Pass;
  } ways[] = {
      {"Sleep", 250, [] { Os::Sleep(250); }},
      {"AdvanceMs", 3600000, [] { Sim::AdvanceMs(3600000); }},
      {"a wait that times out", 400, [&] { EXPECT_FALSE(Os::WaitForSignal(never, 400)); }},
      {"the cost of a call", 7, [] { (void)Os::CreateSignal(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    const std::int64_t monotonic = Sim::MonotonicMs();
    const std::int64_t wall = Sim::UtcMs();
    way.Pass();
    EXPECT_EQ(Sim::MonotonicMs() - monotonic, way.Ms);
    EXPECT_EQ(Sim::UtcMs() - wall, way.Ms);
  }
}

// Windows measures a wait's limit in the time that passes: the clock set back before the
// wait neither lengthens it nor moves the time that has passed back.
TEST(SimClock, AWaitsLimitIsTimeThatPasses) {
  const TFreshWorld world;
  const Os::TSignal never = Os::CreateSignal();
  ASSERT_TRUE(never);
  const std::int64_t monotonic = Sim::MonotonicMs();
  Sim::SetUtcMs(Sim::UtcMs() - 3600000);
  const std::int64_t wall = Sim::UtcMs();
  EXPECT_FALSE(Os::WaitForSignal(never, 500));
  EXPECT_EQ(Sim::MonotonicMs() - monotonic, 500);
  EXPECT_EQ(Sim::UtcMs() - wall, 500);
}

}  // namespace
