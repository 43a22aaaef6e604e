// What /install asks of the service control manager beyond the entry: only the privilege
// the service uses, and a restart after a crash; a Windows that cannot take one of them
// still gets the service, with a warning entry saying what it lacks.
#include "Quiventhalmor.h"
#include "SimFixture.h"
#include "os/WinValues.h"

namespace {

class ServiceHardening : public SimTest {};

int Install() { return ProgramMain({"Quiventhalmor.exe", "/install", "/silent"}); }

Sim::TServiceRecord Record() { return Sim::Services().at("QuiventhalmorService"); }

TEST_F(ServiceHardening, InstallKeepsOnlyTheChangeNotifyPrivilegeAndRestartsAfterACrash) {
  ASSERT_EQ(Install(), 0);
  const Sim::TServiceRecord record = Record();
  EXPECT_EQ(record.RequiredPrivileges, std::vector<std::string>{"SeChangeNotifyPrivilege"});
  ASSERT_TRUE(record.FailureActions.has_value());
  EXPECT_EQ(record.FailureActions->ResetPeriodSeconds, 86400u);
  ASSERT_EQ(record.FailureActions->Actions.size(), 3u);
  for (const auto& action : record.FailureActions->Actions) {
    EXPECT_EQ(action.Type, Win::ScActionRestart);
    EXPECT_EQ(action.DelayMs, 60000u);
  }
  // The settings go to the service just made, before its event sources; no other level of
  // ChangeServiceConfig2 (the flag that would restart after a reported stop among them).
  std::vector<Sim::TCall> order;
  for (const auto& call : Sim::Calls())
    if (call.Call == Sim::TCall::CreateService || call.Call == Sim::TCall::ChangeServiceConfig2 ||
        call.Call == Sim::TCall::SetRequiredPrivileges ||
        call.Call == Sim::TCall::SetFailureActions || call.Call == Sim::TCall::CreateKey)
      order.push_back(call.Call);
  EXPECT_EQ(order, (std::vector<Sim::TCall>{
                       Sim::TCall::CreateService, Sim::TCall::ChangeServiceConfig2,
                       Sim::TCall::SetRequiredPrivileges, Sim::TCall::SetFailureActions,
                       Sim::TCall::CreateKey, Sim::TCall::CreateKey}));
  EXPECT_TRUE(Sim::Events().empty());
}

// Wine answers 124 for required privileges; an older or trimmed Windows may refuse either.
TEST_F(ServiceHardening, SettingWindowsCannotTakeIsAWarningAndTheServiceIsRegisteredAllTheSame) {
  const struct {
    const char* Name;
    Sim::TCall Call;
    std::uint32_t Code;
    bool PrivilegesSet, ActionsSet;
    std::string Entry;
  } cases[] = {
      {"privileges: invalid level", Sim::TCall::SetRequiredPrivileges, Win::ErrorInvalidLevel,
       false, true,
       "The service's required privileges could not be set, so it keeps every privilege of its "
       "account: Systemfehler.  Code: 124.\r\n"},
      {"failure actions: refused", Sim::TCall::SetFailureActions, Win::ErrorAccessDenied, true,
       false,
       "The service's failure actions could not be set, so it is not restarted after a crash: "
       "Systemfehler.  Code: 5.\r\nZugriff verweigert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    Sim::FailCall(c.Call, c.Code);
    ASSERT_EQ(ProgramMain({"Quiventhalmor.exe", "/install"}), 0);
    const Sim::TServiceRecord record = Record();
    EXPECT_EQ(record.RequiredPrivileges.empty(), !c.PrivilegesSet);
    EXPECT_EQ(record.FailureActions.has_value(), c.ActionsSet);
    const auto dialogs = Sim::Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Text, "Service erfolgreich installiert");
    const auto events = Sim::Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Source, "Quiventhalmor.exe");
    EXPECT_EQ(events[0].Type, Win::EventlogWarningType);
    EXPECT_EQ(events[0].Text, c.Entry);
  }
}

// The simulated Windows asks of the handle what Windows asks.
TEST_F(ServiceHardening, SimulatedWindowsAsksTheRightsWindowsAsksForTheSettings) {
  Os::TServiceConfig config;
  config.Name = "QuiventhalmorService";
  Sim::PlantService(config);
  const Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerAllAccess);
  const Os::TServiceHandle change =
      Os::OpenService(manager, "QuiventhalmorService", Win::ServiceChangeConfig);
  const Os::TServiceHandle changeAndStart = Os::OpenService(
      manager, "QuiventhalmorService", Win::ServiceChangeConfig | Win::ServiceStart);
  const Os::TFailureActions restart{86400, {{Win::ScActionRestart, 60000}}};
  const Os::TFailureActions none{86400, {{Win::ScActionNone, 0}}};
  EXPECT_FALSE(Os::SetServiceFailureActions(manager, restart));
  EXPECT_EQ(Os::LastError(), Win::ErrorInvalidHandle);
  // SERVICE_FAILURE_ACTIONS: a restart action needs SERVICE_START on the handle.
  EXPECT_FALSE(Os::SetServiceFailureActions(change, restart));
  EXPECT_EQ(Os::LastError(), Win::ErrorAccessDenied);
  EXPECT_TRUE(Os::SetServiceFailureActions(change, none));
  EXPECT_TRUE(Os::SetServiceFailureActions(changeAndStart, restart));
  const Os::TServiceHandle query = Os::OpenService(manager, "QuiventhalmorService", 0x0004);
  EXPECT_FALSE(Os::SetServiceRequiredPrivileges(query, {"SeChangeNotifyPrivilege"}));
  EXPECT_EQ(Os::LastError(), Win::ErrorAccessDenied);
  EXPECT_TRUE(Os::SetServiceRequiredPrivileges(change, {"SeChangeNotifyPrivilege"}));
}

}  // namespace
