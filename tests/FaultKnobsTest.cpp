// The calls whose failures the rest of the suite never injects, each failing once under the
// product path that makes it: what the program then does, and that it loses nothing.
#include <algorithm>

#include "ProgramProcess.h"
#include "Quiventhalmor.h"
#include "SimFixture.h"
#include "os/WinValues.h"

namespace {

class FaultKnobs : public SimTest {};

using TArgs = std::vector<std::string>;
using TStates = std::vector<std::uint32_t>;

int RunProgram(TArgs args) {
  args.insert(args.begin(), "Quiventhalmor.exe");
  return ProgramMain(args);
}

bool Called(Sim::TCall call) { return Sim::CountCalls(call) != 0; }

std::string AllShown() {
  std::string shown = Sim::StandardError();
  for (const auto& dialog : Sim::Dialogs()) shown += dialog.Text;
  return shown;
}

// The service started and stopped as the service control manager would: its exit code.
int RunServiceUntilStopped() {
  TProgramProcess process({"Quiventhalmor.exe"});
  if (!Sim::WaitForState(Win::ServiceRunning)) return -1;
  Sim::SendControl(Win::ServiceControlStop);
  return process.Wait();
}

TEST_F(FaultKnobs, EachCallWithoutAFaultOfItsOwnFailsOnceAndTheProgramSaysSoOrGoesOn) {
  const struct {
    const char* Name;
    Sim::TCall Call;
    std::uint32_t Code;
    std::function<void()> Check;
  } cases[] = {
      // Without LocalSystem's SID only SYSTEM, Administrators and TrustedInstaller are
      // trusted, which is all a well-kept Program Files needs.
      {"GetLocalSystemSid at /install", Sim::TCall::GetLocalSystemSid, Win::ErrorAccessDenied,
       [] {
         EXPECT_EQ(RunProgram({"/install", "/silent"}), 0);
         EXPECT_EQ(Sim::Services().size(), 1u);
         EXPECT_TRUE(Called(Sim::TCall::GetLocalSystemSid));
         EXPECT_EQ(AllShown(), "");
       }},
      // Without the signal there is nothing to bound the main routine's end with: the run
      // still ends as every run does.
      {"CreateSignal in service mode", Sim::TCall::CreateSignal, Win::ErrorNotEnoughMemory,
       [] {
         Sim::SetStartedByServiceManager(true);
         EXPECT_EQ(RunServiceUntilStopped(), 0);
         EXPECT_EQ(LastReportedState(), Win::ServiceStopped);
         EXPECT_FALSE(Called(Sim::TCall::WaitForSignal));
         EXPECT_FALSE(Called(Sim::TCall::EndProcessNow));
       }},
      // A service thread that cannot be let run: the stop is reported, then the error.
      {"ResumeThread of the service thread", Sim::TCall::ResumeThread, Win::ErrorNotEnoughMemory,
       [] {
         Sim::SetStartedByServiceManager(true);
         EXPECT_EQ(RunProgram({}), 0);
         EXPECT_EQ(Sim::ReportedStates(), (TStates{Win::ServiceStartPending, Win::ServiceStopped}));
         const auto events = Sim::Events();
         ASSERT_EQ(events.size(), 1u);
         EXPECT_EQ(events[0].Text,
                   "Service fehlgeschlagen bei execute:Systemfehler.  Code: 8.\r\n"
                   "Nicht genügend Speicher verfügbar, um diesen Befehl auszuführen");
       }},
      // A bound that cannot be waited out counts as overrun: the process ends on the spot.
      {"WaitForSignal of the main routine's end", Sim::TCall::WaitForSignal,
       Win::ErrorInvalidHandle,
       [] {
         Sim::SetStartedByServiceManager(true);
         EXPECT_EQ(RunServiceUntilStopped(), 0);
         EXPECT_EQ(LastReportedState(), Win::ServiceStopped);
         EXPECT_TRUE(Called(Sim::TCall::EndProcessNow));
       }},
      // A report the pipe refuses: the exit code still gives the verdict, and no dialog
      // stands in for it.
      {"WriteStandardOutput of /status", Sim::TCall::WriteStandardOutput, 232,
       [] {
         Sim::SetStandardOutput(Sim::TOutput::Pipe);
         EXPECT_EQ(RunProgram({"/status"}), 2);
         EXPECT_EQ(Sim::StandardOutput(), "");
         EXPECT_TRUE(Sim::Dialogs().empty());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFreshWorld world;
    Sim::FailCall(c.Call, c.Code);
    c.Check();
    EXPECT_TRUE(Called(c.Call));
  }
}

// The same /status with its output written: the exit code above is the verdict's own.
TEST_F(FaultKnobs, StatusWithItsOutputWrittenGivesTheSameExitCode) {
  Sim::SetStandardOutput(Sim::TOutput::Pipe);
  EXPECT_EQ(RunProgram({"/status"}), 2);
  EXPECT_NE(Sim::StandardOutput(), "");
}

}  // namespace
