// The clock set forward or back, daylight saving beginning or ending, the time zone
// changed: the worker loop gets one pass after the jump, and from then on the present
// hour lies inside the stored window at every pass.
#include <functional>

#include "SimFixture.h"
#include "StoredWindow.h"
#include "WorkerLoopHarness.h"
#include "os/WinValues.h"

namespace {

constexpr std::int64_t Hour = 3600000;

struct TRun {
  int Jumps = 0;            // passes in which the local clock moved other than by the sleep
  int Checks = 0;           // passes checked
  int ChecksAfterJump = 0;  // of them, the pass right after a jump
  int Outside = 0;          // checked passes with the present hour outside the window
  std::int64_t FirstOutsideAtMs = -1;
  std::size_t Updates = 0;
};

// Runs the loop for six virtual minutes from the clock as set; `jump` is done in the pass
// that ends jumpAtMs after the start (when empty, the clock is to jump by itself then).
TRun RunAcross(const std::function<void()>& jump, std::int64_t jumpAtMs) {
  TWorkerLoopHarness loop;
  TOverdueGuard overdue(3600000);  // ten times the run
  TRun run;
  std::int64_t slept = 0;
  std::int64_t local = Sim::LocalMs();
  bool jumpedBefore = false;
  Sim::OnSleep([&](std::uint32_t ms) {
    slept += ms;
    if (jump && slept == jumpAtMs) jump();
    const std::int64_t now = Sim::LocalMs();
    const bool jumped = now - local != ms;
    local = now;
    if (jumped) {
      ++run.Jumps;
    } else {
      ++run.Checks;
      if (jumpedBefore) ++run.ChecksAfterJump;
      if (!PresentHourInStoredWindow() && run.Outside++ == 0) run.FirstOutsideAtMs = slept;
    }
    jumpedBefore = jumped;
    if (slept >= 6 * 60000) ServiceController(Win::ServiceControlStop);
    overdue.Check(slept);
  });
  loop.Run();
  Sim::OnSleep(nullptr);
  run.Updates = Sim::CountCalls(Sim::TCall::CreateKey);
  return run;
}

class ClockJump : public SimTest {};

TEST_F(ClockJump, EveryPassAfterTheOneAfterTheJumpFindsThePresentHourInTheWindow) {
  const auto move = [](std::int64_t ms) { return [ms] { Sim::AdvanceMs(ms); }; };
  const auto zone = [](int biasMinutes) {
    return [biasMinutes] {
      Sim::TTimeZone other;
      other.BiasMinutes = biasMinutes;
      Sim::SetTimeZone(other);
    };
  };
  const struct {
    const char* Name;
    int Month, Day;  // of 2026, and the hour in UTC at which the jump comes
    int UtcHour;
    std::function<void()> Jump;
  } cases[] = {
      {"forward an hour", 12, 18, 8, move(Hour)},
      {"back an hour", 12, 18, 8, move(-Hour)},
      {"forward 12 hours", 12, 18, 8, move(12 * Hour)},
      {"back 12 hours", 12, 18, 8, move(-12 * Hour)},
      {"forward a day", 12, 18, 8, move(24 * Hour)},
      {"back a day", 12, 18, 8, move(-24 * Hour)},
      // Central Europe's own changes, both at 01:00 UTC: the clock jumps by itself.
      {"daylight saving begins", 3, 29, 1, nullptr},
      {"daylight saving ends", 10, 25, 1, nullptr},
      {"time zone five hours west of UTC", 12, 18, 8, zone(-5 * 60)},
      {"time zone nine hours east of UTC", 12, 18, 8, zone(9 * 60)},
  };
  // Just after the second update, and in the last pass before the third.
  for (const std::int64_t jumpAtMs : {60200LL, 120100LL}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + ", jump at " + std::to_string(jumpAtMs) + " ms");
      const TFreshWorld world;
      Sim::SetUtc(2026, c.Month, c.Day, c.UtcHour, 30);
      if (!c.Jump) Sim::SetUtc(2026, c.Month, c.Day, c.UtcHour, 0);
      Sim::AdvanceMs(-jumpAtMs);
      const TRun run = RunAcross(c.Jump, jumpAtMs);
      EXPECT_EQ(run.Jumps, 1);
      EXPECT_EQ(run.ChecksAfterJump, 1);
      EXPECT_GT(run.Checks, 3000);
      EXPECT_EQ(run.Outside, 0) << "first outside after " << run.FirstOutsideAtMs << " ms";
    }
  }
}

// Set back across the hour 100 ms after the update that wrote the new hour: however little
// it goes back, the present hour lies before the stored start until the next update, so
// the pass after the set-back updates, and that one update is all the set-back costs.
TEST_F(ClockJump, SetBackAcrossTheHourGetsOneUpdateInTheNextPass) {
  constexpr std::int64_t JumpAtMs = 60200;  // the second update began at 60100
  const auto fromNoon = [](const std::function<void()>& jump) {
    Sim::SetLocal(2026, 12, 18, 12, 0, 0, 150);  // the clock at the jump
    Sim::AdvanceMs(-JumpAtMs);
    return RunAcross(jump, JumpAtMs);
  };
  std::size_t steady = 0;
  {
    const TFreshWorld world;
    steady = fromNoon([] {}).Updates;
  }
  const std::int64_t setBacks[] = {1000, 29000, 59000, 61000, Hour};
  for (const std::int64_t back : setBacks) {
    SCOPED_TRACE("set back by " + std::to_string(back) + " ms");
    const TFreshWorld world;
    const TRun run = fromNoon([back] { Sim::AdvanceMs(-back); });
    EXPECT_EQ(run.Jumps, 1);
    EXPECT_EQ(run.ChecksAfterJump, 1);
    EXPECT_EQ(run.Outside, 0) << "first outside after " << run.FirstOutsideAtMs << " ms";
    EXPECT_EQ(run.Updates, steady + 1);
  }
}

// A clock slewed back a little in every pass, up to a whole wait (it then stands still):
// it never reads earlier than the last update, a wait ago, so the updates stay more than a
// minute of the clock's own time apart, as with a steady clock.
TEST_F(ClockJump, ClockSteppingBackByMillisecondsUpdatesNoMoreOftenThanASteadyOne) {
  for (const std::int64_t step : {1LL, 40LL, 100LL}) {
    SCOPED_TRACE("back by " + std::to_string(step) + " ms a pass");
    const TFreshWorld world;
    const std::int64_t t0 = Sim::UtcMs();
    TWorkerLoopHarness loop;
    TOverdueGuard overdue(3600000);
    std::int64_t slept = 0;
    Sim::OnSleep([&](std::uint32_t ms) {
      slept += ms;
      Sim::AdvanceMs(-step);
      if (slept >= 6 * 60000) ServiceController(Win::ServiceControlStop);
      overdue.Check(slept);
    });
    loop.Run();
    const auto times = UpdateTimes(t0);
    ASSERT_FALSE(times.empty());
    std::size_t tooSoon = 0;
    for (std::size_t i = 1; i < times.size(); ++i)
      if (times[i] - times[i - 1] <= 60000) ++tooSoon;
    EXPECT_EQ(tooSoon, 0u) << "of " << times.size() << " updates";
  }
}

// The clock set back or forward between two updates: the pass right after the jump
// updates, for the hour the clock shows now.
TEST_F(ClockJump, ClockSetBackOrForwardGetsItsUpdateInTheNextPass) {
  for (const std::int64_t jump : {-3600000LL, 3600000LL, -12 * 3600000LL}) {
    SCOPED_TRACE(jump);
    const TFreshWorld world;
    std::int64_t t0 = Sim::UtcMs();
    TWorkerLoopHarness loop;
    TOverdueGuard overdue(3600000);
    bool jumped = false;
    Sim::OnSleep([&](std::uint32_t) {
      if (!jumped && Sim::UtcMs() - t0 >= 10000) {
        jumped = true;
        Sim::AdvanceMs(jump);
        t0 += jump;
      } else if (Sim::UtcMs() - t0 >= 20000) {
        ServiceController(Win::ServiceControlStop);
      }
      overdue.Check(Sim::UtcMs() - t0);
    });
    loop.Run();
    const auto times = UpdateTimes(t0);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_LE(times[1] - 10000, 100);
    const auto hour = static_cast<std::uint32_t>(((9 * 3600000LL + jump) / 3600000 % 24 + 24) % 24);
    EXPECT_EQ(Stored("ActiveHoursStart")->Data, Sim::Dword(hour).Data);
  }
}

}  // namespace
