#include <algorithm>
#include <chrono>
#include <thread>

#include "ProgramProcess.h"
#include "Quiventhalmor.h"
#include "SimFixture.h"
#include "os/WinValues.h"
#include "platform/CmdLineSwitch.h"
#include "platform/ServiceApplication.h"
#include "service/MainFM.h"

namespace {

using TArgs = std::vector<std::string>;
using TStates = std::vector<std::uint32_t>;

class ServiceHost : public SimTest {
 protected:
  static int Run(TArgs args) {
    args.insert(args.begin(), "Quiventhalmor.exe");
    return ProgramMain(args);
  }
  static bool Registered() { return Sim::Services().count(TestNames::ServiceName) == 1; }
  static void Register() {
    Os::TServiceConfig config;
    config.Name = TestNames::ServiceName;
    Sim::PlantService(config);
  }
  // A service run in real threads: each virtual 100 ms pass also yields a real moment.
  static void StartedByServiceManager(TArgs startArgs = {}) {
    Sim::SetStartedByServiceManager(true, std::move(startArgs));
    Sim::OnSleep(
        [](std::uint32_t) { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
  }
};

TEST(CommandLine, SwitchNeedsItsPrefixAndTheWholeWordInAnyCase) {
  const struct {
    const char* Arg;
    bool Matches;
  } cases[] = {{"/install", true},
               {"-Install", true},
               {"/INSTALL", true},
               {"install", false},
               {"--install", false},
               {"/installnow", false},
               {"", false},
               {"/", false},
               {"-", false},
               // Compared ordinally: a zero-width or bidi character is a character.
               {"/inst\xE2\x80\xAE"
                "all",
                false},  // U+202E RIGHT-TO-LEFT OVERRIDE
               {"/in\xE2\x80\x8B"
                "stall",
                false},                          // U+200B ZERO WIDTH SPACE
               {"/install\xE2\x80\x8F", false},  // U+200F RIGHT-TO-LEFT MARK
               {"/\xE2\x81\xA6install", false},  // U+2066 LEFT-TO-RIGHT ISOLATE
               {"/\xC4\xB0NSTALL", false}};      // U+0130, a dotted capital I, is no I
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arg);
    EXPECT_EQ(FindCmdLineSwitch({"Quiventhalmor.exe", c.Arg}, "INSTALL"), c.Matches);
  }
  EXPECT_FALSE(FindCmdLineSwitch({"/install"}, "INSTALL"));  // the program's own name is no switch
}

TEST(CommandLine, InstallWinsOverUninstallAndEitherOverStatus) {
  const struct {
    TArgs Args;
    TRunMode Mode;
  } cases[] = {
      {{}, TRunMode::Service},
      {{"/silent"}, TRunMode::Service},
      {{"status"}, TRunMode::Service},
      {{"/status"}, TRunMode::Status},
      {{"-STATUS", "/silent"}, TRunMode::Status},
      {{"/status", "/install"}, TRunMode::Install},
      {{"/uninstall", "/status"}, TRunMode::Uninstall},
      {{"/uninstall", "/install"}, TRunMode::Install},
      {{"/status", "/uninstall", "/install"}, TRunMode::Install},
      {{"", "/status"}, TRunMode::Status},
      {{"", "-uninstall"}, TRunMode::Uninstall},
      // Not the switch, so an unknown argument: the service mode, as for any other.
      {{"/stat\xE2\x80\xAE"
        "us",
        "/json"},
       TRunMode::Service},
      {{"/st\xE2\x80\x8C"
        "atus"},
       TRunMode::Service},  // U+200C ZERO WIDTH NON-JOINER
  };
  for (const auto& c : cases) {
    TArgs args = c.Args;
    args.insert(args.begin(), "Quiventhalmor.exe");
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(ChooseRunMode(args), c.Mode);
  }
}

TEST_F(ServiceHost, ChoosesTheModeFromTheSwitches) {
  const struct {
    TArgs Args;
    bool RegisteredBefore, RegisteredAfter;
    std::vector<std::string> DialogTexts;
    int ExitCode;
    std::size_t AppLogEntries;
  } cases[] = {
      {{"/install"}, false, true, {"Service erfolgreich installiert"}, 0, 0},
      {{"/install", "/silent"}, false, true, {}, 0, 0},
      {{"/install", "/uninstall"}, false, true, {"Service erfolgreich installiert"}, 0, 0},
      {{"/uninstall"}, true, false, {"Service erfolgreich deinstalliert"}, 0, 0},
      {{"-UNINSTALL", "-Silent"}, true, false, {}, 0, 0},
      {{"/silent"}, false, false, {}, 0, 1},
      {{"install"}, false, false, {}, 0, 1},
      {{"--install"}, false, false, {}, 0, 1},
      {{"/inst\xE2\x80\xAE"
        "all"},
       false,
       false,
       {},
       0,
       1},
      {{""}, true, true, {}, 0, 1},
      // An empty argument is no switch, and does not hide the one after it.
      {{"", "/install"}, false, true, {"Service erfolgreich installiert"}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.front());
    Sim::Reset();
    if (c.RegisteredBefore) Register();
    EXPECT_EQ(Run(c.Args), c.ExitCode);
    EXPECT_EQ(Registered(), c.RegisteredAfter);
    std::vector<std::string> texts;
    for (const auto& d : Sim::Dialogs()) texts.push_back(d.Text);
    EXPECT_EQ(texts, c.DialogTexts);
    for (const auto& d : Sim::Dialogs()) EXPECT_EQ(d.Caption, "Informationen");
    const auto events = Sim::Events();
    ASSERT_EQ(events.size(), c.AppLogEntries);
    if (!events.empty()) {
      // Started by hand: the dispatcher cannot connect, and says so under the file's name.
      EXPECT_EQ(events[0].Source, "Quiventhalmor.exe");
      EXPECT_EQ(events[0].Text,
                "Der Dienstprozess konnte keine Verbindung zum Dienstcontroller herstellen");
      EXPECT_EQ(events[0].Id, 0u);
    }
  }
}

TEST_F(ServiceHost, RegistersWithTheServiceControlManagersArguments) {
  Sim::SetModuleFileName("C:\\Program Files\\Quiventhalmor\\Quiventhalmor.exe");
  ASSERT_EQ(Run({"/install", "/silent"}), 0);
  const auto config = Sim::Services().at(TestNames::ServiceName).Config;
  EXPECT_EQ(config.DisplayName, TestNames::ServiceName);
  EXPECT_EQ(config.DesiredAccess, 0xF01FFu);
  EXPECT_EQ(config.ServiceType, 0x10u);
  EXPECT_EQ(config.StartType, 2u);
  EXPECT_EQ(config.ErrorControl, 1u);
  EXPECT_EQ(config.BinaryPathName, "\"C:\\Program Files\\Quiventhalmor\\Quiventhalmor.exe\"");
  EXPECT_EQ(config.LoadOrderGroup, "");
  EXPECT_TRUE(config.Dependencies.empty());
  EXPECT_FALSE(config.Account.has_value());  // LocalSystem
  EXPECT_EQ(config.Password, "");
  const auto calls = Sim::Calls();
  ASSERT_FALSE(calls.empty()) << "/install made no call";
  EXPECT_EQ(calls.front().Call, Sim::TCall::OpenSCManager);
  EXPECT_EQ(calls.front().Access, 0xF003Fu);
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::CloseServiceHandle), 2u);
}

TEST_F(ServiceHost, FailedRegistrationOrRemovalShowsItsErrorAndEndsWithOne) {
  const struct {
    const char* Name;
    bool RegisteredBefore;
    TArgs Args;
    std::string Text;
  } cases[] = {
      {"registering twice",
       true,
       {"/install", "/silent"},
       "Service \"QuiventhalmorService\" konnte nicht installiert werden; Fehler: \"Systemfehler.  "
       "Code: 1073.\r\nDer angegebene Dienst ist bereits vorhanden\""},
      {"removing what is not there",
       false,
       {"/uninstall"},
       "Service \"QuiventhalmorService\" konnte nicht deinstalliert werden; Fehler: "
       "\"Systemfehler.  "
       "Code: 1060.\r\nDer angegebene Dienst ist kein installierter Dienst\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    if (c.RegisteredBefore) Register();
    EXPECT_EQ(Run(c.Args), 1);
    const auto dialogs = Sim::Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Caption, "Fehler");
    EXPECT_EQ(dialogs[0].Kind, Os::TDialogKind::Error);
    EXPECT_EQ(dialogs[0].Text, c.Text);
    EXPECT_EQ(Registered(), c.RegisteredBefore);
    EXPECT_EQ(Sim::CountCalls(Sim::TCall::CloseServiceHandle),
              Sim::CountCalls(Sim::TCall::OpenSCManager));
  }
}

TEST_F(ServiceHost, ManagerThatCannotBeOpenedGivesOnlyTheApplicationErrorBox) {
  Sim::FailCall(Sim::TCall::OpenSCManager, Win::ErrorAccessDenied);
  EXPECT_EQ(Run({"/install"}), 1);
  const auto dialogs = Sim::Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Caption, "Anwendungsfehler");
  EXPECT_EQ(dialogs[0].Text,
            "Exception EOSError in Modul Quiventhalmor.exe.\r\n\r\n"
            "Systemfehler.  Code: 5.\r\nZugriff verweigert");
  EXPECT_FALSE(Registered());
}

TEST_F(ServiceHost, WithoutADesktopTheDialogGoesToStandardError) {
  Sim::SetInteractiveDesktop(false);
  EXPECT_EQ(Run({"/install"}), 0);
  EXPECT_TRUE(Sim::Dialogs().empty());
  EXPECT_EQ(Sim::StandardError(), "Informationen: Service erfolgreich installiert\n");
}

TEST_F(ServiceHost, RunEndedByStopReportsEveryStateAndExitsWithZero) {
  StartedByServiceManager();
  TProgramProcess process({"Quiventhalmor.exe"});
  ASSERT_TRUE(Sim::WaitForState(Win::ServiceRunning));
  Sim::SendControl(Win::ServiceControlPause);
  ASSERT_TRUE(Sim::WaitForState(Win::ServicePaused));
  Sim::SendControl(Win::ServiceControlInterrogate);
  Sim::SendControl(Win::ServiceControlContinue);
  ASSERT_TRUE(Sim::WaitForState(Win::ServiceRunning, 2));
  Sim::SendControl(Win::ServiceControlStop);
  EXPECT_EQ(process.Wait(), 0);
  EXPECT_EQ(Sim::ReportedStates(),
            (TStates{Win::ServiceStartPending, Win::ServiceStartPending, Win::ServiceRunning,
                     Win::ServicePausePending, Win::ServicePaused, Win::ServicePaused,
                     Win::ServiceContinuePending, Win::ServiceRunning, Win::ServiceStopPending,
                     Win::ServiceStopped}));
  EXPECT_EQ(Stored("ActiveHoursStart")->Data, Sim::Dword(9).Data);
  EXPECT_TRUE(Sim::Events().empty());
  EXPECT_EQ(Sim::OpenEventSources(), 0u);
}

TEST_F(ServiceHost, StartThatNamesNoModuleOrGetsNoHandlerReportsNothing) {
  const struct {
    const char* Name;
    TArgs StartArgs;
    bool HandlerFails;
    std::size_t Entries;
  } cases[] = {
      {"another service's name", {"SomeOtherService"}, false, 0},
      {"handler refused", {"quiventhalmorservice"}, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    StartedByServiceManager(c.StartArgs);
    if (c.HandlerFails)
      Sim::FailCall(Sim::TCall::RegisterServiceCtrlHandler, Win::ErrorAccessDenied);
    EXPECT_EQ(Run({}), 0);
    EXPECT_TRUE(Sim::StatusReports().empty());
    const auto events = Sim::Events();
    ASSERT_EQ(events.size(), c.Entries);
    if (!events.empty()) {
      EXPECT_EQ(events[0].Source, TestNames::ServiceName);
      EXPECT_EQ(events[0].Text, "Zugriff verweigert");
    }
  }
}

// The dispatcher returns as soon as the stopped report is in, as on Windows, while the
// main routine still has its entry to write: the program must not end under it.
TEST_F(ServiceHost, ServiceThreadThatCannotBeMadeIsReportedAfterTheStop) {
  for (const bool asProcess : {false, true}) {
    SCOPED_TRACE(asProcess ? "as a process of its own" : "on the test's thread");
    Sim::Reset();
    StartedByServiceManager();
    Sim::FailCall(Sim::TCall::CreateThread, Win::ErrorNotEnoughMemory);
    EXPECT_EQ(asProcess ? TProgramProcess({"Quiventhalmor.exe"}).Wait() : Run({}), 0);
    EXPECT_EQ(Sim::ReportedStates(), (TStates{Win::ServiceStartPending, Win::ServiceStopped}));
    const auto events = Sim::Events();
    EXPECT_EQ(events.size(), 1u);
    for (const auto& event : events)
      EXPECT_EQ(event.Text,
                "Service fehlgeschlagen bei execute:Systemfehler.  Code: 8.\r\n"
                "Nicht genügend Speicher verfügbar, um diesen Befehl auszuführen");
    EXPECT_EQ(Sim::OpenEventSources(), 0u);
    const auto calls = Sim::Calls();
    const auto wait = std::find_if(calls.begin(), calls.end(), [](const Sim::TCallRecord& r) {
      return r.Call == Sim::TCall::WaitForSignal;
    });
    EXPECT_TRUE(wait != calls.end() &&
                wait->Access == 5000u);  // bounded: a hung main routine cannot keep the process
  }
}

TEST_F(ServiceHost, SettingsKeyThatCannotBeOpenedEndsTheServiceProcessWithOne) {
  StartedByServiceManager();
  Sim::FailCall(Sim::TCall::CreateKey, Win::ErrorAccessDenied, {}, -1);
  TProgramProcess process({"Quiventhalmor.exe"});
  EXPECT_EQ(process.Wait(), 1);
  EXPECT_EQ(Sim::ReportedStates(),
            (TStates{Win::ServiceStartPending, Win::ServiceStartPending, Win::ServiceRunning}));
  EXPECT_TRUE(Sim::Events().empty());
}

}  // namespace
