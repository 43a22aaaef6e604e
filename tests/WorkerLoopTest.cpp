#include <algorithm>
#include <functional>
#include <stdexcept>

#include "SimFixture.h"
#include "WorkerLoopHarness.h"
#include "constants/StopCodes.h"
#include "os/WinValues.h"
#include "platform/Exceptions.h"

namespace {

using TStates = std::vector<std::uint32_t>;

// Drives the service thread's run on the test's own thread: scripted requests arrive at
// virtual times, and a held thread's wait moves the clock on to the next of them.
class WorkerLoop : public SimTest {
 protected:
  TWorkerLoopHarness Loop;
  std::int64_t T0 = Sim::UtcMs();
  std::vector<std::pair<std::int64_t, std::function<void()>>> Script;
  TOverdueGuard Overdue;

  void SetUp() override {
    Sim::OnSleep([this](std::uint32_t) { RunDue(Elapsed()); });
    Sim::OnIdleWait([this] {
      if (Script.empty()) return;
      Sim::SetUtcMs(std::max(Sim::UtcMs(), T0 + Script.front().first));
      RunDue(Elapsed());
    });
  }

  std::int64_t Elapsed() const { return Sim::UtcMs() - T0; }

  void At(std::int64_t ms, std::function<void()> action) {
    Script.emplace_back(ms, std::move(action));
    std::stable_sort(Script.begin(), Script.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  static void Send(std::uint32_t code) { ServiceController(code); }

  void Guard() { Overdue.Check(Elapsed()); }

  void RunDue(std::int64_t now) {
    while (!Script.empty() && Script.front().first <= now) {
      auto action = std::move(Script.front().second);
      Script.erase(Script.begin());
      action();
    }
    Guard();
  }

  std::vector<std::int64_t> UpdateTimes() const { return ::UpdateTimes(T0); }
};

TEST_F(WorkerLoop, FirstUpdateComesBeforeTheFirstWait) {
  std::size_t updatesAtFirstWait = 99;
  At(0, [&] { updatesAtFirstWait = Sim::CountCalls(Sim::TCall::CreateKey); });
  At(0, [] { Send(Win::ServiceControlStop); });
  Loop.Run();
  EXPECT_EQ(updatesAtFirstWait, 1u);
  EXPECT_EQ(Sim::ReportedStates(),
            (TStates{Win::ServiceStartPending, Win::ServiceRunning, Win::ServiceStopPending}));
}

TEST_F(WorkerLoop, SteadyClockUpdatesMoreThanAMinuteApartAndAtMostOnePassLater) {
  At(10 * 60000 + 50, [] { Send(Win::ServiceControlStop); });
  Loop.Run();
  const auto times = UpdateTimes();
  ASSERT_EQ(times.size(), 10u);
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GT(times[i] - times[i - 1], 60000);
    EXPECT_LE(times[i] - times[i - 1], 60000 + 100);
  }
}

// With a registry that takes 700 ms to open the key, the clock read before the update
// and the one read after it differ: the minute is counted from the second.
TEST_F(WorkerLoop, MinuteCountsFromTheEndOfTheUpdate) {
  Sim::SetCallCost(Sim::TCall::CreateKey, 700);
  At(2 * 60000 + 2000, [] { Send(Win::ServiceControlStop); });
  Loop.Run();
  EXPECT_EQ(UpdateTimes(), (std::vector<std::int64_t>{0, 60800, 121600}));
}

TEST_F(WorkerLoop, PausedLoopStandsStillAndUpdatesAtOnceAfterContinue) {
  At(1000, [] { Send(Win::ServiceControlPause); });
  At(1000 + 5 * 60000, [] { Send(Win::ServiceControlInterrogate); });  // stays held
  At(1000 + 6 * 60000, [] { Send(Win::ServiceControlContinue); });
  At(1000 + 6 * 60000 + 500, [] { Send(Win::ServiceControlStop); });
  Loop.Run();
  const auto times = UpdateTimes();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[1], 1000 + 6 * 60000);  // the first pass after continue, before its wait
  EXPECT_EQ(Sim::ReportedStates(),
            (TStates{Win::ServiceStartPending, Win::ServiceRunning, Win::ServicePausePending,
                     Win::ServicePaused, Win::ServicePaused, Win::ServiceContinuePending,
                     Win::ServiceRunning, Win::ServiceStopPending}));
}

TEST_F(WorkerLoop, StopOrShutdownEndsTheLoopRunningOrPaused) {
  const struct {
    const char* Name;
    std::vector<std::uint32_t> Codes;
    TStates Tail;
  } cases[] = {
      {"stop", {Win::ServiceControlStop}, {Win::ServiceStopPending}},
      {"shutdown", {Win::ServiceControlShutdown}, {Win::ServiceStopPending}},
      {"pause, stop",
       {Win::ServiceControlPause, Win::ServiceControlStop},
       {Win::ServicePausePending, Win::ServicePaused, Win::ServiceStopPending}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFreshWorld world;
    TWorkerLoopHarness loop;
    T0 = Sim::UtcMs();
    std::size_t next = 0;
    const auto sendNext = [&] {
      if (next < c.Codes.size()) Send(c.Codes[next++]);
      Guard();
    };
    Sim::OnSleep([&](std::uint32_t) { sendNext(); });
    Sim::OnIdleWait(sendNext);
    loop.Run();
    TStates expected{Win::ServiceStartPending, Win::ServiceRunning};
    expected.insert(expected.end(), c.Tail.begin(), c.Tail.end());
    EXPECT_EQ(Sim::ReportedStates(), expected);
    EXPECT_TRUE(loop.Service.StopRequested());
  }
}

TEST_F(WorkerLoop, RequestsOfOnePassAreHandledInOrderAndUnknownCodesDoNothing) {
  At(0, [] {
    Send(Win::ServiceControlInterrogate);
    Send(200);
    Send(Win::ServiceControlContinue);
    Send(Win::ServiceControlStop);
  });
  Loop.Run();
  EXPECT_EQ(Sim::ReportedStates(),
            (TStates{Win::ServiceStartPending, Win::ServiceRunning, Win::ServiceRunning,
                     Win::ServiceContinuePending, Win::ServiceRunning, Win::ServiceStopPending}));
  EXPECT_TRUE(Sim::Events().empty());
}

TEST_F(WorkerLoop, StopThatArrivesWithAnUpdateIsHandledAfterItAndOneWait) {
  Sim::OnKeyOpened([] {
    if (Sim::CountCalls(Sim::TCall::CreateKey) == 2) Send(Win::ServiceControlStop);
  });
  Loop.Run();
  EXPECT_EQ(UpdateTimes(), (std::vector<std::int64_t>{0, 60100}));
  EXPECT_EQ(LastReportedState(), Win::ServiceStopPending);
  EXPECT_EQ(Sim::UtcMs() - T0, 60200);  // after the update came one wait, then the end
}

// An error ends the loop with a request still queued: the service thread's last look at
// its queue, after the loop, is what answers it.
TEST_F(WorkerLoop, RequestLeftInTheQueueWhenTheLoopEndsIsHandledAfterIt) {
  Sim::FailCall(Sim::TCall::SetValue, Win::ErrorAccessDenied, "ActiveHoursStart");
  Sim::OnKeyOpened([] { Send(Win::ServiceControlInterrogate); });
  Loop.Run();
  EXPECT_EQ(Sim::Events().size(), 1u);
  EXPECT_EQ(Sim::ReportedStates(),
            (TStates{Win::ServiceStartPending, Win::ServiceRunning, Win::ServiceRunning}));
}

// A request sent while the module has no queue to take it is gone: it does not wait for
// the next run and end that one.
TEST_F(WorkerLoop, RequestWithoutAServiceThreadIsDropped) {
  Send(Win::ServiceControlStop);
  EXPECT_TRUE(Sim::StatusReports().empty());
  At(1000, [] { Send(Win::ServiceControlStop); });
  Loop.Run();
  EXPECT_EQ(Elapsed(), 1000);
  EXPECT_EQ(Sim::ReportedStates(),
            (TStates{Win::ServiceStartPending, Win::ServiceRunning, Win::ServiceStopPending}));
}

TEST_F(WorkerLoop, StopRequestedIsFalseWithoutAServiceThread) {
  TQuiventhalmorService lone;
  EXPECT_FALSE(lone.StopRequested());
}

TEST(WorkerLoopRun, FailingUpdateGivesOneEntryAndTheServiceStops) {
  const TFreshWorld world;
  Sim::FailCall(Sim::TCall::SetValue, Win::ErrorAccessDenied, "ActiveHoursStart", -1);
  TQuiventhalmorService service;
  ServiceInstance = &service;
  service.Main(Sim::ConnectAsService(service.Name));  // the whole run, its service thread and all
  ServiceInstance = nullptr;
  const auto events = Sim::Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Source, TestNames::ServiceName);
  EXPECT_EQ(events[0].Type, Win::EventlogErrorType);
  EXPECT_EQ(events[0].Category, 0);
  EXPECT_EQ(events[0].Id, 1u);
  EXPECT_EQ(events[0].Text,
            "An unexpected error occured, stopping service. "
            "Fehler beim Setzen der Daten für 'ActiveHoursStart'");
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::CreateKey), 1u);
  const auto reports = Sim::StatusReports();
  EXPECT_EQ(Sim::ReportedStates(), (TStates{Win::ServiceStartPending, Win::ServiceStartPending,
                                            Win::ServiceRunning, Win::ServiceStopped}));
  for (const auto& r : reports) {
    // The stop after the error says so: ERROR_SERVICE_SPECIFIC_ERROR and the code for a
    // stored value; every report before it carries no code.
    const bool stopped = r.CurrentState == Win::ServiceStopped;
    EXPECT_EQ(r.Win32ExitCode, stopped ? Win::ErrorServiceSpecificError : 0u);
    EXPECT_EQ(r.ServiceSpecificExitCode, stopped ? StopCodes::StoredValue : 0u);
    EXPECT_EQ(r.WaitHint, 5000u);
    EXPECT_EQ(r.ServiceType, Win::ServiceWin32OwnProcess);
    EXPECT_EQ(r.ControlsAccepted, r.CurrentState == Win::ServiceStartPending ? 0u : 7u);
  }
  EXPECT_EQ(Sim::OpenEventSources(), 1u);  // held by the module until it goes
}

// What stopped the service is what its stopped report says, by code: the cause of an error,
// told apart by the error's class, or nothing at all for an orderly stop.
TEST(WorkerLoopRun, TheStoppedReportCarriesTheCodeOfWhatStoppedIt) {
  using TCause = std::function<void()>;
  const auto throwing = [](auto error) {
    return [error] { Sim::OnSleep([error](std::uint32_t) { throw error; }); };
  };
  const struct {
    const char* Name;
    TCause Cause;
    std::uint32_t Win32, Specific;
    std::size_t Entries;
  } cases[] = {
      {"a stop request", [] { Sim::OnSleep([](std::uint32_t) { ServiceController(1); }); }, 0, 0,
       0},
      {"a value of the wrong type",
       [] { Sim::PlantValue(Sim::TView::Bits64, SettingsKey, "ActiveHoursStart", Sim::Text("x")); },
       Win::ErrorServiceSpecificError, StopCodes::StoredValue, 1},
      {"a value too long to read",
       [] {
         Sim::PlantValue(Sim::TView::Bits64, SettingsKey, "ActiveHoursEnd",
                         {11, std::vector<std::uint8_t>(8, 0)});
       },
       Win::ErrorServiceSpecificError, StopCodes::StoredValue, 1},
      {"a failed check", throwing(EAssertionFailed("Assertion fehlges (uServiceImpl, Zeile 1)")),
       Win::ErrorServiceSpecificError, StopCodes::WindowCheck, 1},
      {"another error", throwing(std::runtime_error("other")), Win::ErrorServiceSpecificError,
       StopCodes::OtherError, 1},
      {"no std::exception at all", throwing(42), Win::ErrorServiceSpecificError,
       StopCodes::OtherError, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFreshWorld world;
    c.Cause();
    TQuiventhalmorService service;
    ServiceInstance = &service;
    service.Main(Sim::ConnectAsService(service.Name));
    ServiceInstance = nullptr;
    const auto reports = Sim::StatusReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().CurrentState, Win::ServiceStopped);
    EXPECT_EQ(reports.back().Win32ExitCode, c.Win32);
    EXPECT_EQ(reports.back().ServiceSpecificExitCode, c.Specific);
    for (std::size_t i = 0; i + 1 < reports.size(); ++i)
      EXPECT_EQ(reports[i].Win32ExitCode + reports[i].ServiceSpecificExitCode, 0u) << i;
    EXPECT_EQ(Sim::Events().size(), c.Entries);
  }
}

}  // namespace
