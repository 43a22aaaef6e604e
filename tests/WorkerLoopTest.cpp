#include <algorithm>
#include <functional>

#include "SimFixture.h"
#include "platform/ServiceThread.h"
#include "platform/os/WinValues.h"
#include "service/MainFM.h"

namespace {

using TStates = std::vector<std::uint32_t>;

// Drives the service thread's run on the test's own thread: scripted requests arrive at
// virtual times, and a held thread's wait moves the clock on to the next of them.
class WorkerLoop : public SimTest {
 protected:
  TQuiventhalmorService Service;
  TServiceThread Thread{Service};
  std::int64_t T0 = 0;
  std::vector<std::pair<std::int64_t, std::function<void()>>> Script;

  void SetUp() override {
    SimTest::SetUp();
    ServiceInstance = &Service;
    Service.SetServiceThread(&Thread);
    T0 = Sim::UtcMs();
    Sim::OnSleep([this](std::uint32_t) { RunDue(Elapsed()); });
    Sim::OnIdleWait([this] {
      if (Script.empty()) return;
      Sim::SetUtcMs(std::max(Sim::UtcMs(), T0 + Script.front().first));
      RunDue(Elapsed());
    });
  }
  void TearDown() override { ServiceInstance = nullptr; }

  std::int64_t Elapsed() const { return Sim::UtcMs() - T0; }

  void At(std::int64_t ms, std::function<void()> action) {
    Script.emplace_back(ms, std::move(action));
    std::stable_sort(Script.begin(), Script.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  static void Send(std::uint32_t code) { ServiceController(code); }

  void RunDue(std::int64_t now) {
    while (!Script.empty() && Script.front().first <= now) {
      auto action = std::move(Script.front().second);
      Script.erase(Script.begin());
      action();
    }
    if (now > 2 * 86400000LL && !Thread.Terminated()) {
      ADD_FAILURE() << "the loop did not end";
      Send(Win::ServiceControlStop);
    }
  }

  static std::vector<std::int64_t> UpdateTimes(std::int64_t t0) {
    std::vector<std::int64_t> times;
    for (const auto& call : Sim::Calls())
      if (call.Call == Sim::TCall::CreateKey) times.push_back(call.AtMs - t0);
    return times;
  }
  std::vector<std::int64_t> UpdateTimes() const { return UpdateTimes(T0); }
};

TEST_F(WorkerLoop, FirstUpdateComesBeforeTheFirstWait) {
  std::size_t updatesAtFirstWait = 99;
  At(0, [&] { updatesAtFirstWait = Sim::CountCalls(Sim::TCall::CreateKey); });
  At(0, [] { Send(Win::ServiceControlStop); });
  Thread.Execute();
  EXPECT_EQ(updatesAtFirstWait, 1u);
  EXPECT_EQ(Sim::ReportedStates(),
            (TStates{Win::ServiceStartPending, Win::ServiceRunning, Win::ServiceStopPending}));
}

TEST_F(WorkerLoop, SteadyClockUpdatesMoreThanAMinuteApartAndAtMostOnePassLater) {
  At(10 * 60000 + 50, [] { Send(Win::ServiceControlStop); });
  Thread.Execute();
  const auto times = UpdateTimes();
  ASSERT_EQ(times.size(), 10u);
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GT(times[i] - times[i - 1], 60000);
    EXPECT_LE(times[i] - times[i - 1], 60000 + 100);
  }
}

TEST_F(WorkerLoop, ClockSetBackOrForwardGetsItsUpdateInTheNextPass) {
  for (const std::int64_t jump : {-3600000LL, 3600000LL, -12 * 3600000LL}) {
    SCOPED_TRACE(jump);
    Sim::Reset();
    Sim::SetTimeZone(Sim::CentralEurope());
    Sim::SetLocal(2026, 12, 18, 9, 30);
    T0 = Sim::UtcMs();
    TQuiventhalmorService service;
    TServiceThread thread(service);
    service.SetServiceThread(&thread);
    ServiceInstance = &service;
    bool jumped = false;
    Sim::OnSleep([&](std::uint32_t) {
      if (!jumped && Sim::UtcMs() - T0 >= 10000) {
        jumped = true;
        Sim::AdvanceMs(jump);
        T0 += jump;
      } else if (Sim::UtcMs() - T0 >= 20000) {
        Send(Win::ServiceControlStop);
      }
    });
    thread.Execute();
    const auto times = UpdateTimes(T0);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_LE(times[1] - 10000, 100);
    const auto hour = static_cast<std::uint32_t>(((9 * 3600000LL + jump) / 3600000 % 24 + 24) % 24);
    EXPECT_EQ(Stored("ActiveHoursStart")->Data, Sim::Dword(hour).Data);
  }
  ServiceInstance = &Service;
}

TEST_F(WorkerLoop, PausedLoopStandsStillAndUpdatesAtOnceAfterContinue) {
  At(1000, [] { Send(Win::ServiceControlPause); });
  At(1000 + 5 * 60000, [] { Send(Win::ServiceControlInterrogate); });  // stays held
  At(1000 + 6 * 60000, [] { Send(Win::ServiceControlContinue); });
  At(1000 + 6 * 60000 + 500, [] { Send(Win::ServiceControlStop); });
  Thread.Execute();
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
    Sim::Reset();
    TQuiventhalmorService service;
    TServiceThread thread(service);
    service.SetServiceThread(&thread);
    ServiceInstance = &service;
    std::size_t next = 0;
    Sim::OnSleep([&](std::uint32_t) {
      if (next < c.Codes.size()) Send(c.Codes[next++]);
    });
    Sim::OnIdleWait([&] {
      if (next < c.Codes.size()) Send(c.Codes[next++]);
    });
    thread.Execute();
    TStates expected{Win::ServiceStartPending, Win::ServiceRunning};
    expected.insert(expected.end(), c.Tail.begin(), c.Tail.end());
    EXPECT_EQ(Sim::ReportedStates(), expected);
    EXPECT_TRUE(service.StopRequested());
  }
  ServiceInstance = &Service;
}

TEST_F(WorkerLoop, RequestsOfOnePassAreHandledInOrderAndUnknownCodesDoNothing) {
  At(0, [] {
    Send(Win::ServiceControlInterrogate);
    Send(200);
    Send(Win::ServiceControlContinue);
    Send(Win::ServiceControlStop);
  });
  Thread.Execute();
  EXPECT_EQ(Sim::ReportedStates(),
            (TStates{Win::ServiceStartPending, Win::ServiceRunning, Win::ServiceRunning,
                     Win::ServiceContinuePending, Win::ServiceRunning, Win::ServiceStopPending}));
  EXPECT_TRUE(Sim::Events().empty());
}

TEST_F(WorkerLoop, StopThatArrivesWithAnUpdateIsHandledAfterItAndOneWait) {
  Sim::OnKeyOpened([] {
    if (Sim::CountCalls(Sim::TCall::CreateKey) == 2) Send(Win::ServiceControlStop);
  });
  Thread.Execute();
  EXPECT_EQ(UpdateTimes(), (std::vector<std::int64_t>{0, 60100}));
  EXPECT_EQ(Sim::ReportedStates().back(), Win::ServiceStopPending);
  EXPECT_EQ(Sim::UtcMs() - T0, 60200);  // after the update came one wait, then the end
}

TEST_F(WorkerLoop, StopRequestedIsFalseWithoutAServiceThread) {
  TQuiventhalmorService lone;
  EXPECT_FALSE(lone.StopRequested());
}

TEST(WorkerLoopRun, FailingUpdateGivesOneEntryAndTheServiceStops) {
  Sim::Reset();
  Sim::SetLocal(2026, 12, 18, 9, 30);
  Sim::FailCall(Sim::TCall::SetValue, Win::ErrorAccessDenied, "ActiveHoursStart", -1);
  TQuiventhalmorService service;
  ServiceInstance = &service;
  service.Main(nullptr);  // the whole run, its service thread and all
  ServiceInstance = nullptr;
  const auto events = Sim::Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Source, "QuiventhalmorService");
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
    EXPECT_EQ(r.Win32ExitCode, 0u);
    EXPECT_EQ(r.ServiceSpecificExitCode, 0u);
    EXPECT_EQ(r.WaitHint, 5000u);
    EXPECT_EQ(r.ServiceType, Win::ServiceWin32OwnProcess);
    EXPECT_EQ(r.ControlsAccepted, r.CurrentState == Win::ServiceStartPending ? 0u : 7u);
  }
  EXPECT_EQ(Sim::OpenEventSources(), 1u);  // held by the module until it goes
}

}  // namespace
