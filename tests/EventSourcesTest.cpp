// What /install adds after the service itself (its description, the two event sources
// with their message file) and what /uninstall takes away again; a failing addition is
// logged and fails nothing.
#include <set>

#include "Quiventhalmor.h"
#include "SimFixture.h"
#include "os/WinValues.h"

namespace {

using TArgs = std::vector<std::string>;
using TSources = std::set<std::string>;

const std::string ApplicationLog = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
const std::string Description =
    "Keeps Windows Update from restarting this computer on its own by moving the active hours "
    "along with the clock.";
// Renamed on purpose: the application's source follows the file's name.
const std::string ExePath = "D:\\Werkzeuge\\Dienste\\QuivSvc.exe";

std::string SourceKey(const std::string& source) { return ApplicationLog + "\\" + source; }

using TRawValues = std::map<std::string, std::pair<std::uint32_t, std::vector<std::uint8_t>>>;

TRawValues Raw(const std::map<std::string, Sim::TValue>& values) {
  TRawValues raw;
  for (const auto& [name, value] : values) raw[name] = {value.Type, value.Data};
  return raw;
}

void AddService() {
  Os::TServiceConfig config;
  config.Name = "QuiventhalmorService";
  Sim::PlantService(config);
}

class EventSources : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    Sim::SetModuleFileName(ExePath);
  }
  static int Run(TArgs args) {
    args.insert(args.begin(), "QuivSvc.exe");
    return ProgramMain(args);
  }
  // The sources whose key holds exactly what Event Viewer needs, and nothing else.
  static TSources CompleteSources() {
    TSources complete;
    for (const std::string source : {"QuiventhalmorService", "QuivSvc.exe"}) {
      const std::map<std::string, Sim::TValue> wanted = {
          {"EventMessageFile", Sim::Text(ExePath, Win::RegExpandSz)},
          {"TypesSupported", Sim::Dword(7)}};
      if (Raw(Sim::Values(Sim::TView::Bits64, SourceKey(source))) == Raw(wanted))
        complete.insert(source);
    }
    return complete;
  }
  static TSources SourceKeys() {
    TSources present;
    for (const std::string source : {"QuiventhalmorService", "QuivSvc.exe"})
      if (Sim::KeyExists(Sim::TView::Bits64, SourceKey(source))) present.insert(source);
    return present;
  }
  static std::string StoredDescription() {
    const auto services = Sim::Services();
    const auto it = services.find("QuiventhalmorService");
    return it == services.end() ? "(not registered)" : it->second.Description;
  }
};

TEST_F(EventSources, InstallAddsDescriptionAndBothSourcesAfterTheServiceAndUninstallTakesThemAway) {
  // Another program's source and the log's own values must outlive both runs.
  Sim::PlantValue(Sim::TView::Bits64, SourceKey("Other"), "EventMessageFile", Sim::Text("x.dll"));
  Sim::PlantValue(Sim::TView::Bits64, ApplicationLog, "MaxSize", Sim::Dword(0x140000));
  ASSERT_EQ(Run({"/install", "/silent"}), 0);
  EXPECT_EQ(CompleteSources(), (TSources{"QuiventhalmorService", "QuivSvc.exe"}));
  EXPECT_EQ(StoredDescription(), Description);

  // Nothing before the service exists; the source keys with the least right that writes them.
  std::vector<Sim::TCall> order;
  for (const auto& call : Sim::Calls()) {
    if (call.Call == Sim::TCall::CreateKey) {
      EXPECT_EQ(call.Access, Win::KeySetValue | Win::KeyWow64_64Key) << call.Detail;
    }
    if (call.Call == Sim::TCall::CreateService || call.Call == Sim::TCall::ChangeServiceConfig2 ||
        call.Call == Sim::TCall::CreateKey)
      order.push_back(call.Call);
  }
  EXPECT_EQ(order,
            (std::vector<Sim::TCall>{Sim::TCall::CreateService, Sim::TCall::ChangeServiceConfig2,
                                     Sim::TCall::CreateKey, Sim::TCall::CreateKey}));
  EXPECT_TRUE(Sim::Events().empty());

  ASSERT_EQ(Run({"/uninstall", "/silent"}), 0);
  EXPECT_EQ(SourceKeys(), TSources{});
  EXPECT_TRUE(Sim::GetValue(Sim::TView::Bits64, SourceKey("Other"), "EventMessageFile"));
  EXPECT_EQ(Sim::DwordValue(Sim::TView::Bits64, ApplicationLog, "MaxSize"), 0x140000u);
  EXPECT_TRUE(Sim::Events().empty());
}

TEST_F(EventSources, StaleKeyIsBroughtUpToDateAndMissingKeysAreNoErrorOnRemoval) {
  // This exe's own key, its path in other letters and an old set of entry types.
  Sim::PlantValue(Sim::TView::Bits64, SourceKey("QuivSvc.exe"), "EventMessageFile",
                  Sim::Text("d:\\werkzeuge\\dienste\\quivsvc.exe", Win::RegExpandSz));
  Sim::PlantValue(Sim::TView::Bits64, SourceKey("QuivSvc.exe"), "TypesSupported", Sim::Dword(1));
  ASSERT_EQ(Run({"/install", "/silent"}), 0);
  EXPECT_EQ(CompleteSources(), (TSources{"QuiventhalmorService", "QuivSvc.exe"}));
  EXPECT_TRUE(Sim::Events().empty());

  // A service registered by an older version, without sources: removed all the same.
  Sim::Reset();
  Sim::SetModuleFileName(ExePath);
  AddService();
  EXPECT_EQ(Run({"/uninstall", "/silent"}), 0);
  EXPECT_TRUE(Sim::Services().empty());
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::DeleteKey), 0u);  // nothing there to delete
  EXPECT_TRUE(Sim::Events().empty());
}

// A copy renamed after another program's file shares that program's source name: its
// key stays as that program wrote it, at /install and at /uninstall alike.
TEST_F(EventSources, AnotherProgramsSourceOfTheSameNameIsLeftAsItIs) {
  const std::string victim = SourceKey("QuivSvc.exe");
  const struct {
    const char* Name;
    std::map<std::string, Sim::TValue> Values;
    std::string Named;
  } cases[] = {
      {"another file",
       {{"EventMessageFile", Sim::Text("C:\\Victim\\QuivSvc.exe", Win::RegExpandSz)},
        {"CategoryMessageFile", Sim::Text("C:\\Victim\\cat.dll")},
        {"TypesSupported", Sim::Dword(1)}},
       "C:\\Victim\\QuivSvc.exe"},
      {"this file's name in another folder",
       {{"EventMessageFile", Sim::Text("C:\\Werkzeuge\\Dienste\\QuivSvc.exe", Win::RegExpandSz)}},
       "C:\\Werkzeuge\\Dienste\\QuivSvc.exe"},
      // Compared ordinally: a path that only looks like this one names another file.
      {"this path with a zero-width space in it",
       {{"EventMessageFile",
         Sim::Text("D:\\Werkzeuge\\Dienste\\Quiv\xE2\x80\x8BSvc.exe", Win::RegExpandSz)}},
       "D:\\Werkzeuge\\Dienste\\Quiv\xE2\x80\x8BSvc.exe"},
      {"this path with a bidi override in it",
       {{"EventMessageFile",
         Sim::Text("D:\\Werkzeuge\\Dienste\\\xE2\x80\xAEQuivSvc.exe", Win::RegExpandSz)}},
       "D:\\Werkzeuge\\Dienste\\\xE2\x80\xAEQuivSvc.exe"},
      {"no message file", {{"TypesSupported", Sim::Dword(7)}}, "no message file"},
      {"a message file that is no text", {{"EventMessageFile", Sim::Dword(1)}}, "no message file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    Sim::SetModuleFileName(ExePath);
    for (const auto& [name, value] : c.Values)
      Sim::PlantValue(Sim::TView::Bits64, victim, name, value);
    const TRawValues before = Raw(Sim::Values(Sim::TView::Bits64, victim));
    ASSERT_EQ(Run({"/install", "/silent"}), 0);
    EXPECT_EQ(CompleteSources(), TSources{"QuiventhalmorService"});
    EXPECT_EQ(Raw(Sim::Values(Sim::TView::Bits64, victim)), before);
    ASSERT_EQ(Run({"/uninstall", "/silent"}), 0);
    EXPECT_EQ(SourceKeys(), TSources{"QuivSvc.exe"});
    EXPECT_EQ(Raw(Sim::Values(Sim::TView::Bits64, victim)), before);
    std::vector<std::string> entries;
    for (const auto& event : Sim::Events()) {
      EXPECT_EQ(event.Type, Win::EventlogWarningType);
      entries.push_back(event.Text);
    }
    EXPECT_EQ(entries,
              (std::vector<std::string>{
                  "Event source \"QuivSvc.exe\" belongs to another program and was left as it "
                  "is: it names " +
                      c.Named,
                  "Event source \"QuivSvc.exe\" was left in place: it names " + c.Named}));
  }
}

// Windows only marks a running service for deletion: its entries keep their texts while
// it runs, and the sources go with the next /uninstall, which finds no service.
TEST_F(EventSources, SourcesOfAServiceRemovedWhileRunningStayUntilTheNextUninstall) {
  ASSERT_EQ(Run({"/install", "/silent"}), 0);
  Sim::SetServiceState("QuiventhalmorService", Win::ServiceRunning);
  EXPECT_EQ(Run({"/uninstall", "/silent"}), 0);
  ASSERT_EQ(Sim::Services().count("QuiventhalmorService"), 1u);
  EXPECT_TRUE(Sim::Services().at("QuiventhalmorService").MarkedForDelete);
  EXPECT_EQ(CompleteSources(), (TSources{"QuiventhalmorService", "QuivSvc.exe"}));
  const auto events = Sim::Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Text,
            "The service is still running and goes once it stops; its event sources stay so "
            "that its entries keep their texts, and the next /uninstall removes them");
  Sim::SetServiceState("QuiventhalmorService", Win::ServiceStopped);  // it stops, and goes
  EXPECT_TRUE(Sim::Services().empty());
  EXPECT_EQ(Run({"/uninstall", "/silent"}), 1);  // no service to remove, as before
  EXPECT_EQ(SourceKeys(), TSources{});
}

// A source key this run made and could not finish is taken away again.
TEST_F(EventSources, HalfWrittenSourceIsTakenAwayAgain) {
  Sim::FailCall(Sim::TCall::SetValue, Win::ErrorAccessDenied, "TypesSupported", 1);
  ASSERT_EQ(Run({"/install", "/silent"}), 0);
  EXPECT_EQ(SourceKeys(), TSources{"QuivSvc.exe"});
  EXPECT_EQ(CompleteSources(), TSources{"QuivSvc.exe"});
}

TEST_F(EventSources, FailingAdditionIsLoggedAndTheRegistrationStillSucceeds) {
  const std::string denied = "Systemfehler.  Code: 5.\r\nZugriff verweigert";
  const struct {
    const char* Name;
    bool Install;
    Sim::TCall Call;
    std::string FaultName;
    int Times;
    std::string DescriptionAfter;
    TSources SourcesAfter;  // complete ones after an install, any key after a removal
    std::vector<std::string> Entries;
  } cases[] = {
      {"description refused",
       true,
       Sim::TCall::ChangeServiceConfig2,
       "QuiventhalmorService",
       1,
       "",
       {"QuiventhalmorService", "QuivSvc.exe"},
       {"The service description could not be set: " + denied}},
      {"service's source key refused",
       true,
       Sim::TCall::CreateKey,
       SourceKey("QuiventhalmorService"),
       1,
       Description,
       {"QuivSvc.exe"},
       {"Event source \"QuiventhalmorService\" could not be registered: " + denied}},
      {"first message file refused",
       true,
       Sim::TCall::SetValue,
       "EventMessageFile",
       1,
       Description,
       {"QuivSvc.exe"},
       {"Event source \"QuiventhalmorService\" could not be registered: " + denied}},
      {"every entry-type value refused",
       true,
       Sim::TCall::SetValue,
       "TypesSupported",
       -1,
       Description,
       {},
       {"Event source \"QuiventhalmorService\" could not be registered: " + denied,
        "Event source \"QuivSvc.exe\" could not be registered: " + denied}},
      {"application's source key not removed",
       false,
       Sim::TCall::DeleteKey,
       SourceKey("QuivSvc.exe"),
       1,
       "(not registered)",
       {"QuivSvc.exe"},
       {"Event source \"QuivSvc.exe\" could not be removed: " + denied}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    Sim::SetModuleFileName(ExePath);
    if (!c.Install) {
      ASSERT_EQ(Run({"/install", "/silent"}), 0);
    }
    Sim::FailCall(c.Call, Win::ErrorAccessDenied, c.FaultName, c.Times);
    EXPECT_EQ(Run({c.Install ? "/install" : "/uninstall"}), 0);
    EXPECT_EQ(StoredDescription(), c.DescriptionAfter);
    EXPECT_EQ(c.Install ? CompleteSources() : SourceKeys(), c.SourcesAfter);
    const auto dialogs = Sim::Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Text,
              c.Install ? "Service erfolgreich installiert" : "Service erfolgreich deinstalliert");
    std::vector<std::string> entries;
    for (const auto& event : Sim::Events()) {
      EXPECT_EQ(event.Source, "QuivSvc.exe");
      EXPECT_EQ(event.Type, Win::EventlogWarningType);
      EXPECT_EQ(event.Id, 0u);
      entries.push_back(event.Text);
    }
    EXPECT_EQ(entries, c.Entries);
  }
}

TEST_F(EventSources, ServiceThatCannotBeRemovedKeepsItsSources) {
  ASSERT_EQ(Run({"/install", "/silent"}), 0);
  Sim::FailCall(Sim::TCall::DeleteService, Win::ErrorAccessDenied);
  EXPECT_EQ(Run({"/uninstall", "/silent"}), 1);
  EXPECT_EQ(CompleteSources(), (TSources{"QuiventhalmorService", "QuivSvc.exe"}));
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::DeleteKey), 0u);
}

// The simulated Windows refuses these calls where Windows does, so a test cannot pass on a
// call that Windows would turn down.
TEST_F(EventSources, SimulatedWindowsRefusesWhatWindowsRefuses) {
  Os::TRegKey readOnly;
  ASSERT_EQ(Os::CreateRegistryKey(Win::HkeyLocalMachine, "SOFTWARE\\A", Win::KeyRead, readOnly),
            0u);
  Os::TRegKey writable;
  ASSERT_EQ(
      Os::CreateRegistryKey(Win::HkeyLocalMachine, "SOFTWARE\\A\\B", Win::KeySetValue, writable),
      0u);
  const Os::TRegKey none;
  EXPECT_EQ(Os::SetRegistryText(readOnly, "V", Win::RegSz, "x"), Win::ErrorAccessDenied);
  const unsigned char dword[4] = {};
  EXPECT_EQ(Os::SetRegistryValue(readOnly, "V", Win::RegDword, dword, 4), Win::ErrorAccessDenied);
  EXPECT_EQ(Os::SetRegistryText(none, "V", Win::RegSz, "x"), Win::ErrorInvalidHandle);
  EXPECT_EQ(Os::SetRegistryText(writable, "V", Win::RegDword, "x"), Win::ErrorInvalidParameter);
  EXPECT_EQ(Os::SetRegistryText(writable, "V", Win::RegExpandSz, "x"), Win::ErrorSuccess);
  EXPECT_EQ(Os::DeleteRegistryKey(Win::HkeyLocalMachine, "SOFTWARE\\A", Win::KeyWow64_64Key),
            Win::ErrorAccessDenied);  // it has a subkey
  EXPECT_EQ(Os::DeleteRegistryKey(Win::HkeyLocalMachine, "SOFTWARE\\A\\C", 0),
            Win::ErrorFileNotFound);
  EXPECT_EQ(Os::DeleteRegistryKey(Win::HkeyLocalMachine, "SOFTWARE\\A\\B", Win::KeyWow64_32Key),
            Win::ErrorFileNotFound);  // the other view
  EXPECT_EQ(Os::DeleteRegistryKey(Win::HkeyLocalMachine, "SOFTWARE\\A\\B", 0), Win::ErrorSuccess);

  AddService();
  const Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerAllAccess);
  const Os::TServiceHandle queryOnly = Os::OpenService(manager, "QuiventhalmorService", 0x0004);
  EXPECT_FALSE(Os::SetServiceDescription(manager, "x"));
  EXPECT_EQ(Os::LastError(), Win::ErrorInvalidHandle);
  EXPECT_FALSE(Os::SetServiceDescription(queryOnly, "x"));
  EXPECT_EQ(Os::LastError(), Win::ErrorAccessDenied);
  EXPECT_EQ(StoredDescription(), "");
}

}  // namespace
