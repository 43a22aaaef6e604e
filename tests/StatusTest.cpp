// Quiventhalmor.exe /status on the simulated Windows: registry and service states in;
// lines, verdict and exit code out; and a call log that shows it only ever reads.
#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "CaseName.h"
#include "Quiventhalmor.h"
#include "SimFixture.h"
#include "WorkerLoopHarness.h"
#include "constants/OtherWriterState.h"
#include "constants/StopCodes.h"
#include "os/WinValues.h"
#include "platform/DateTime.h"
#include "policies/PolicyRules.h"
#include "service/MainFM.h"
#include "status/OtherWriterFinding.h"

namespace {

using TArgs = std::vector<std::string>;
using Sim::TView;

constexpr const char* ServiceName = TestNames::ServiceName;
constexpr const char* ThisExe = "C:\\Program Files\\Quiventhalmor\\Quiventhalmor.exe";
constexpr const char* Policy = TestNames::PolicyKey;
constexpr const char* PolicyAu = TestNames::PolicyAuKey;
constexpr const char* Mdm = TestNames::MdmKey;
constexpr const char* RebootRequired = TestNames::RebootRequiredKey;

constexpr const char* RunningLine =
    "Service QuiventhalmorService: running, automatic start; its program is this exe.";
constexpr const char* HoursRightLine =
    "Stored active hours (HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings, 64-bit view): "
    "ActiveHoursStart 9, ActiveHoursEnd 21, both hours; the present local time 09:30 lies inside "
    "the window 09:00-21:00.";
constexpr const char* NoRestartLine = "No restart is pending for installed updates.";
constexpr const char* UnsafeLine =
    "The service's program lies where others can change it, and run code as LocalSystem, so the "
    "service does not start from there: C:\\Program Files\\Quiventhalmor: Everyone (S-1-1-0) may "
    "add files.";

class Status : public SimTest {
 protected:
  // A world where the service runs from this exe and the stored window covers 09:30.
  static void Protected(std::uint32_t state = Win::ServiceRunning) {
    Register(state);
    Hours(Sim::Dword(9), Sim::Dword(21));
  }
  static void Register(std::uint32_t state, std::uint32_t startType = Win::ServiceAutoStart) {
    Os::TServiceConfig config;
    config.Name = ServiceName;
    config.StartType = startType;
    config.BinaryPathName = std::string("\"") + ThisExe + "\"";
    Sim::PlantService(config);
    Sim::SetServiceState(ServiceName, state);
  }
  static void Hours(const Sim::TValue& start, const Sim::TValue& end) {
    Sim::PlantValue(TView::Bits64, SettingsKey, "ActiveHoursStart", start);
    Sim::PlantValue(TView::Bits64, SettingsKey, "ActiveHoursEnd", end);
  }
  // The program's folder as Wine shows one of mode 0777: Everyone may change what is in it.
  static void OpenProgramFolder() {
    Sim::SetFileSecurity("C:\\Program Files\\Quiventhalmor",
                         {Sim::SidAdministrators,
                          true,
                          {{Win::AccessAllowedAceType, 0, 0x001F01FF, Sim::SidSystem},
                           {Win::AccessAllowedAceType, 0, 0x001301FF, Sim::SidEveryone}}});
  }
  static void Set(const char* key, const char* name, std::uint32_t value) {
    Sim::PlantValue(TView::Bits64, key, name, Sim::Dword(value));
  }
  static int Run(TArgs args) {
    args.insert(args.begin(), "Quiventhalmor.exe");
    return ProgramMain(args);
  }
  static std::vector<std::string> OutputLines() {
    std::vector<std::string> lines;
    std::istringstream in(Sim::StandardOutput());
    for (std::string line; std::getline(in, line);) {
      EXPECT_FALSE(line.empty() || line.back() != '\r') << "a line ends with CR LF: " << line;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  // The first and the last line written. A run that wrote nothing fails here, saying so:
  // front() and back() of no lines would read past the end and end the whole run.
  static std::string FirstLine(const std::vector<std::string>& lines) {
    if (!lines.empty()) return lines.front();
    ADD_FAILURE() << "nothing was written to standard output";
    return {};
  }
  static std::string LastLine(const std::vector<std::string>& lines) {
    return lines.empty() ? FirstLine(lines) : lines.back();
  }
};

using TSetup = std::function<void()>;

struct TReportCase {
  const char* Name;
  TSetup Setup;
  std::vector<std::string> Lines;  // each must be among the lines, in this order
  int ExitCode;
};

// gtest shows a row by its words, not its bytes.
void PrintTo(const TReportCase& c, std::ostream* out) { *out << c.Name; }

// The fixture's helpers build the worlds, so its rows are made inside it.
class ReportsEveryFinding : public Status, public ::testing::WithParamInterface<TReportCase> {
 public:
  static std::vector<TReportCase> Cases();
};

std::vector<TReportCase> ReportsEveryFinding::Cases() {
  return {
      {"running with the hours right",
       [] { Protected(); },
       {RunningLine, HoursRightLine, NoRestartLine, "Verdict: in effect (exit code 0)."},
       0},
      {"not registered",
       [] { Hours(Sim::Dword(9), Sim::Dword(21)); },
       {"Service QuiventhalmorService: not registered.", HoursRightLine,
        "Verdict: not in effect: the service is not registered (exit code 2)."},
       2},
      {"paused",
       [] { Protected(Win::ServicePaused); },
       {"Service QuiventhalmorService: paused, automatic start; its program is this exe."},
       2},
      {"stopped", [] { Protected(Win::ServiceStopped); }, {}, 2},
      {"start pending", [] { Protected(Win::ServiceStartPending); }, {}, 2},
      {"registered for another program",
       [] {
         Protected();
         Sim::SetModuleFileName("D:\\Copy\\Quiventhalmor.exe");
       },
       {"Service QuiventhalmorService: running, automatic start; its program is C:\\Program "
        "Files\\Quiventhalmor\\Quiventhalmor.exe, not this exe."},
       0},
      {"the window not covering the present time",
       [] {
         Protected();
         Hours(Sim::Dword(10), Sim::Dword(22));
       },
       {"Stored active hours (HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings, 64-bit "
        "view): ActiveHoursStart 10, ActiveHoursEnd 22, both hours; the present local time 09:30 "
        "lies outside the window 10:00-22:00.",
        "Verdict: not in effect: the present time lies outside the stored active hours (exit code "
        "2)."},
       2},
      {"the end hour is outside the window",
       [] {
         Protected();
         Hours(Sim::Dword(21), Sim::Dword(9));
       },
       {},
       2},
      {"hours stored as text",
       [] {
         Protected();
         Hours(Sim::Text("9"), Sim::Dword(21));
       },
       {"Stored active hours (HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings, 64-bit "
        "view): ActiveHoursStart REG_SZ, ActiveHoursEnd 21: not both REG_DWORD hours, so Windows "
        "does not go by them."},
       2},
      {"no hour stored",
       [] {
         Protected();
         Hours(Sim::Dword(24), Sim::Dword(12));
       },
       {},
       2},
      {"hours only in the 32-bit view",
       [] {
         Register(Win::ServiceRunning);
         Sim::PlantValue(TView::Bits32, SettingsKey, "ActiveHoursStart", Sim::Dword(9));
         Sim::PlantValue(TView::Bits32, SettingsKey, "ActiveHoursEnd", Sim::Dword(21));
       },
       {"Stored active hours (HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings, 64-bit "
        "view): ActiveHoursStart missing, ActiveHoursEnd missing: not both REG_DWORD hours, so "
        "Windows does not go by them."},
       2},
      {"active hours by Group Policy",
       [] {
         Protected();
         Set(Policy, "SetActiveHours", 1);
         Set(Policy, "ActiveHoursStart", 8);
         Set(Policy, "ActiveHoursEnd", 17);
       },
       {"Group Policy sets the active hours (SetActiveHours 1, ActiveHoursStart 8, ActiveHoursEnd "
        "17): Windows goes by those, not by the service's.",
        "Verdict: not in effect because of a policy: Group Policy sets the active hours (exit code "
        "4)."},
       4},
      {"a stopped service under policy active hours",
       [] {
         Protected(Win::ServiceStopped);
         Set(Policy, "SetActiveHours", 1);
       },
       {"Verdict: not in effect because of a policy: Group Policy sets the active hours (exit code "
        "4)."},
       4},
      {"active hours policy disabled",
       [] {
         Protected();
         Set(Policy, "SetActiveHours", 0);
         Set(Policy, "ActiveHoursStart", 8);
       },
       {"Verdict: in effect (exit code 0)."},
       0},
      {"active hours by MDM",
       [] {
         Protected();
         Set(Mdm, "ActiveHoursStart", 7);
         Set(Mdm, "ActiveHoursEnd", 19);
       },
       {"MDM policy sets the active hours (ActiveHoursStart 7, ActiveHoursEnd 19): Windows goes by "
        "those, not by the service's."},
       4},
      {"a maximum range below 12",
       [] {
         Protected();
         Set(Policy, "SetActiveHoursMaxRange", 1);
         Set(Policy, "ActiveHoursMaxRange", 10);
       },
       {"Group Policy limits the active hours to 10 hours (ActiveHoursMaxRange 10): fewer than the "
        "service's 12, so Windows does not take its window."},
       4},
      {"a maximum range of 18",
       [] {
         Protected();
         Set(Mdm, "ActiveHoursMaxRange", 18);
       },
       {"MDM policy limits the active hours to 18 hours (ActiveHoursMaxRange 18): room for the "
        "service's 12."},
       0},
      {"restart at the scheduled time",
       [] {
         Protected();
         Set(PolicyAu, "AUOptions", 4);
         Set(PolicyAu, "ScheduledInstallTime", 3);
         Set(PolicyAu, "AlwaysAutoRebootAtScheduledTime", 1);
         Set(PolicyAu, "AlwaysAutoRebootAtScheduledTimeMinutes", 15);
       },
       {"Group Policy restarts the computer 15 minutes after Windows Update installs updates at "
        "the "
        "scheduled time (AlwaysAutoRebootAtScheduledTime 1, AUOptions 4, ScheduledInstallTime 3, "
        "AlwaysAutoRebootAtScheduledTimeMinutes 15), whatever the active hours."},
       4},
      {"no restart while someone is signed in",
       [] {
         Protected();
         Set(PolicyAu, "AUOptions", 4);
         Set(PolicyAu, "NoAutoRebootWithLoggedOnUsers", 1);
       },
       {"Group Policy keeps Windows from restarting on its own while someone is signed in "
        "(NoAutoRebootWithLoggedOnUsers 1, AUOptions 4): signed-in users are kept from automatic "
        "restarts by that policy, and with nobody signed in Windows restarts whatever the active "
        "hours; active hours are not used.",
        "Verdict: not in effect because of a policy: NoAutoRebootWithLoggedOnUsers decides "
        "restarts "
        "instead of the active hours (exit code 4)."},
       4},
      {"no restart while someone is signed in, with AUOptions 3",
       [] {
         Protected();
         Set(PolicyAu, "AUOptions", 3);
         Set(PolicyAu, "NoAutoRebootWithLoggedOnUsers", 1);
       },
       {"Verdict: in effect (exit code 0)."},
       0},
      {"restart at a time set by MDM",
       [] {
         Protected();
         Set(Mdm, "AllowAutoUpdate", 3);
       },
       {"Verdict: not in effect because of a policy: MDM policy restarts at a scheduled time "
        "(AllowAutoUpdate 3) (exit code 4)."},
       4},
      {"quality deadline and grace period by Group Policy",
       [] {
         Protected();
         Set(Policy, "SetComplianceDeadline", 1);
         Set(Policy, "ConfigureDeadlineForQualityUpdates", 7);
         Set(Policy, "ConfigureDeadlineGracePeriod", 2);
       },
       {"Group Policy sets a deadline for quality updates: 7 days "
        "(ConfigureDeadlineForQualityUpdates), grace period 2 days "
        "(ConfigureDeadlineGracePeriod): after them Windows restarts regardless of active hours.",
        "Verdict: in effect, but a deadline can force a restart: Group Policy sets a deadline for "
        "quality updates (exit code 3)."},
       3},
      {"deadline policy disabled",
       [] {
         Protected();
         Set(Policy, "SetComplianceDeadline", 0);
         Set(Policy, "ConfigureDeadlineForQualityUpdates", 7);
       },
       {},
       0},
      {"feature deadline by MDM with its own grace period",
       [] {
         Protected();
         Set(Mdm, "ConfigureDeadlineForFeatureUpdates", 14);
         Set(Mdm, "ConfigureDeadlineGracePeriod", 2);
         Set(Mdm, "ConfigureDeadlineGracePeriodForFeatureUpdates", 5);
       },
       {"MDM policy sets a deadline for feature updates: 14 days "
        "(ConfigureDeadlineForFeatureUpdates), grace period 5 days "
        "(ConfigureDeadlineGracePeriodForFeatureUpdates): after them Windows restarts regardless "
        "of active hours."},
       3},
      {"the older restart deadline",
       [] {
         Protected();
         Set(Policy, "SetAutoRestartDeadline", 1);
         Set(Policy, "AutoRestartDeadlinePeriodInDays", 7);
       },
       {"Group Policy sets a restart deadline for quality updates: 7 days after the restart is "
        "scheduled (AutoRestartDeadlinePeriodInDays): then Windows restarts regardless of active "
        "hours."},
       3},
      {"a deadline on a stopped service",
       [] {
         Protected(Win::ServiceStopped);
         Set(Mdm, "ConfigureDeadlineForQualityUpdates", 3);
       },
       {},
       2},
      // What Microsoft's pages decide, row by row.
      {"AUOptions 7: notify for install and for restart",
       [] {
         Protected();
         Set(PolicyAu, "AUOptions", 7);
       },
       {"Group Policy configures automatic updates (AUOptions 7): AUOptions 7 notifies for "
        "install and notifies for restart: no automatic restart.",
        "Verdict: in effect (exit code 0)."},
       0},
      {"MDM AllowAutoUpdate 4, the restart text of 2",
       [] {
         Protected();
         Set(Mdm, "AllowAutoUpdate", 4);
       },
       {"MDM policy sets automatic updates (AllowAutoUpdate 4): Windows restarts when the device "
        "is not actively being used, as with 2, outside the active hours; the settings page is "
        "read-only."},
       0},
      {"MDM AllowAutoUpdate 2",
       [] {
         Protected();
         Set(Mdm, "AllowAutoUpdate", 2);
       },
       {},
       0},
      {"a deadline without automatic restarts before it",
       [] {
         Protected();
         Set(Mdm, "ConfigureDeadlineForQualityUpdates", 5);
         Set(Mdm, "ConfigureDeadlineNoAutoReboot", 1);
       },
       {"MDM policy keeps Windows from restarting on its own until the deadline "
        "(ConfigureDeadlineNoAutoReboot 1), and then it restarts regardless of active hours."},
       3},
      {"a maximum range below 12 makes the stored window the policy's fault",
       [] {
         Protected();
         Set(Mdm, "ActiveHoursMaxRange", 10);
       },
       {"Stored active hours (HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings, 64-bit "
        "view): ActiveHoursStart 9, ActiveHoursEnd 21: the window 09:00-21:00 spans 12 hours, not "
        "1 to 10, so Windows does not go by it; the service's 12 hours do not fit either."},
       4},
      {"running, but on manual start",
       [] {
         Protected();
         Register(Win::ServiceRunning, Win::ServiceDemandStart);
       },
       {"Service QuiventhalmorService: manual start, so it keeps the active hours only until "
        "Windows restarts; then it stays stopped.",
        "Verdict: in effect until the next restart: set automatic start (exit code 2)."},
       2},
      {"running, but disabled",
       [] {
         Protected();
         Register(Win::ServiceRunning, Win::ServiceDisabled);
       },
       {"Verdict: in effect until the next restart: set automatic start (exit code 2)."},
       2},
      {"stopped on manual start: the stop leads",
       [] {
         Protected(Win::ServiceStopped);
         Register(Win::ServiceStopped, Win::ServiceDemandStart);
       },
       {"Verdict: not in effect: the service is stopped (exit code 2)."},
       2},
      {"the older restart deadline at 20 days, inside the CSP's 2-30",
       [] {
         Protected();
         Set(Mdm, "AutoRestartDeadlinePeriodInDays", 20);
       },
       {},
       3},
      // Rows that planted faults once slipped past.
      {"both stores set a maximum range: the fewer hours count",
       [] {
         Protected();
         Set(Policy, "SetActiveHoursMaxRange", 1);
         Set(Policy, "ActiveHoursMaxRange", 16);
         Set(Mdm, "ActiveHoursMaxRange", 11);
       },
       {"MDM policy limits the active hours to 11 hours (ActiveHoursMaxRange 11): fewer than the "
        "service's 12, so Windows does not take its window."},
       4},
      {"ScheduledInstallDay 0, every day",
       [] {
         Protected();
         Set(PolicyAu, "ScheduledInstallDay", 0);
       },
       {"Group Policy configures automatic updates (ScheduledInstallDay 0): the restart after "
        "installing goes by the active hours."},
       0},
      {"a Group Policy deadline of 0 days",
       [] {
         Protected();
         Set(Policy, "SetComplianceDeadline", 1);
         Set(Policy, "ConfigureDeadlineForQualityUpdates", 0);
       },
       {"Group Policy sets a deadline for quality updates: 0 days "
        "(ConfigureDeadlineForQualityUpdates): after them Windows restarts regardless of active "
        "hours."},
       3},
      {"a restart deadline whose switch is missing",
       [] {
         Protected();
         Set(Policy, "AutoRestartDeadlinePeriodInDays", 7);
       },
       {"Group Policy sets a restart deadline for quality updates: 7 days after the restart is "
        "scheduled (AutoRestartDeadlinePeriodInDays): then Windows restarts regardless of active "
        "hours."},
       3},
      {"the MDM store's SetEDURestart",
       [] {
         Protected();
         Set(Mdm, "SetEDURestart", 1);
         Set(Mdm, "ScheduledInstallTime", 4);
       },
       {"MDM policy skips all restart checks to restart at the scheduled time (SetEDURestart 1, "
        "ScheduledInstallTime 4), whatever the active hours."},
       4},
      {"a stored hour as a 1-byte REG_DWORD: no hour, but the service rewrites it",
       [] {
         Protected();
         Hours(Sim::TValue{Win::RegDword, {9}}, Sim::Dword(21));
       },
       {"Stored active hours (HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings, 64-bit "
        "view): ActiveHoursStart REG_DWORD (not 4 bytes), ActiveHoursEnd 21: not both REG_DWORD "
        "hours, so Windows does not go by them.",
        "Verdict: not in effect: the stored active hours are not both hours (exit code 2)."},
       2},
      {"a restart pending",
       [] {
         Protected();
         Sim::PlantValue(TView::Bits64, RebootRequired, "", Sim::Dword(1));
       },
       {"Windows Update waits for a restart to finish installing updates (RebootRequired).",
        "Verdict: in effect (exit code 0)."},
       0},
      {"the service control manager refuses",
       [] {
         Protected();
         Sim::FailCall(Sim::TCall::OpenSCManager, Win::ErrorAccessDenied);
       },
       {"Service QuiventhalmorService: could not be checked (error 5).",
        "Verdict: could not be checked: the service could not be checked (exit code 1)."},
       1},
      {"the status query refused",
       [] {
         Protected();
         Sim::FailCall(Sim::TCall::QueryServiceStatus, Win::ErrorAccessDenied);
       },
       {"Service QuiventhalmorService: state could not be read (error 5), automatic start; its "
        "program is this exe."},
       1},
      {"the settings key refused, a deadline set",
       [] {
         Protected();
         Set(Mdm, "ConfigureDeadlineForQualityUpdates", 3);
         Sim::FailCall(Sim::TCall::OpenKey, Win::ErrorAccessDenied, SettingsKey);
       },
       {"Stored active hours (HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings, 64-bit "
        "view): could not be read (error 5)."},
       1},
      {"a policy value refused",
       [] {
         Protected();
         Set(PolicyAu, "AUOptions", 4);
         Sim::FailCall(Sim::TCall::QueryValueRead, Win::ErrorAccessDenied, "AUOptions");
       },
       {"Group Policy (HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU): "
        "AUOptions could not be read (error 5)."},
       1},
      {"not registered outweighs a refused policy key",
       [] {
         Hours(Sim::Dword(9), Sim::Dword(21));
         Set(Policy, "SetActiveHours", 0);
         Sim::FailCall(Sim::TCall::OpenKey, Win::ErrorAccessDenied, Policy);
       },
       {"Group Policy (HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate): could not "
        "be read (error 5)."},
       2},
      {"Windows adjusts the active hours itself",
       [] {
         Protected();
         Set(SettingsKey, "SmartActiveHoursState", 1);
       },
       {HoursRightLine,
        "SmartActiveHoursState 1 (HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings): Windows "
        "adjusts the active hours itself from this PC's use ('Adjust active hours automatically' "
        "is on) and may replace the hours the service sets. Turn off \"Adjust active hours "
        "automatically\" in Settings (Windows Update, active hours), or as an administrator run "
        "reg add \"HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings\" /v "
        "SmartActiveHoursState "
        "/t REG_DWORD /d 0 /f /reg:64.",
        "Verdict: not in effect: Windows adjusts the active hours itself ('Adjust active hours "
        "automatically' is on) (exit code 2)."},
       2},
      {"Windows' own adjustment off",
       [] {
         Protected();
         Set(SettingsKey, "SmartActiveHoursState", 0);
       },
       {HoursRightLine, "Verdict: in effect (exit code 0)."},
       0},
      {"registered and not started since Windows started",
       [] {
         Protected();
         Sim::SetServiceState(ServiceName, Win::ServiceStopped, 1077);
       },
       {"Service QuiventhalmorService: stopped, not started since Windows started (Win32 code "
        "1077), automatic start; its program is this exe.",
        "Verdict: not in effect: the service has not been started since Windows started (exit "
        "code 2)."},
       2},
      {"its process ended without a stop report",
       [] {
         Protected();
         Sim::SetServiceState(ServiceName, Win::ServiceStopped, 1067);
       },
       {"Service QuiventhalmorService: stopped: its process ended without reporting a stop "
        "(Win32 error 1067), automatic start; its program is this exe.",
        "Verdict: not in effect: the service's process ended without reporting a stop (exit "
        "code 2)."},
       2},
      {"uninstalled while it runs",
       [] {
         Protected();
         Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerConnect);
         ASSERT_TRUE(Os::DeleteService(Os::OpenService(manager, ServiceName, Win::Delete)));
       },
       {RunningLine,
        "Service QuiventhalmorService: marked for deletion (DeleteFlag 1 in "
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\QuiventhalmorService): Windows removes it "
        "once it has stopped and no program holds it open, at the latest when Windows restarts.",
        HoursRightLine,
        "Verdict: in effect until the service stops: it is marked for deletion (exit code 2)."},
       2},
      {"the settings key's list denies LocalSystem setting values",
       [] {
         Protected();
         Sim::SetKeySecurity(TView::Bits64, SettingsKey,
                             {"S-1-5-32-544",
                              true,
                              {{Win::AccessDeniedAceType, 0, Win::KeySetValue, "S-1-1-0"},
                               {Win::AccessAllowedAceType, 0, Win::KeyAllAccess, "S-1-5-18"},
                               {Win::AccessAllowedAceType, 0, Win::KeyRead, "S-1-5-32-545"}}});
       },
       {"The access list of HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings (64-bit view) "
        "keeps LocalSystem, as which the service runs, from being able to open it to set values "
        "in it: entry 1, deny 0x00000002 to S-1-1-0 denies KEY_SET_VALUE. The service cannot "
        "write the active hours and its process ends at its first update, without a stop "
        "report. As an administrator, remove that entry or give SYSTEM Full Control of the key "
        "(regedit, the key's Permissions), then start the service.",
        RunningLine, HoursRightLine,
        "Verdict: not in effect: LocalSystem may not set values in the settings key (exit code "
        "2)."},
       2},
      {"the missing settings key's parent grants LocalSystem no creation",
       [] {
         Register(Win::ServiceStopped);
         Sim::SetServiceState(ServiceName, Win::ServiceStopped, 1067);
         Sim::PlantKey(TView::Bits64, "SOFTWARE\\Microsoft\\WindowsUpdate\\UX");
         Sim::SetKeySecurity(TView::Bits64, "SOFTWARE\\Microsoft\\WindowsUpdate\\UX",
                             {"S-1-5-32-544",
                              true,
                              {{Win::AccessAllowedAceType, 0, Win::KeyRead, "S-1-5-18"},
                               {Win::AccessAllowedAceType, 0, Win::KeyRead, "S-1-5-32-545"}}});
       },
       {"The access list of HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX (64-bit view) keeps "
        "LocalSystem, as which the service runs, from being able to create the settings key in "
        "it: no entry allows KEY_CREATE_SUB_KEY. The service cannot write the active hours and "
        "its process ends at its first update, without a stop report. As an administrator, "
        "remove that entry or give SYSTEM Full Control of the key (regedit, the key's "
        "Permissions), then start the service.",
        "Verdict: not in effect: LocalSystem may not create the settings key (exit code 2)."},
       2},
      {"the settings key's list unreadable",
       [] {
         Protected();
         Sim::FailCall(Sim::TCall::GetKeySecurity, Win::ErrorAccessDenied);
       },
       {"Whether the service may write the settings key could not be checked: the access list of "
        "HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings (64-bit view) could not be read "
        "(error 5).",
        "Verdict: in effect (exit code 0)."},
       0},
      // The service does not start from a place others can change: that leads, before a
      // stopped service of the same weight, as the cause to mend first.
      {"running from a folder anyone may change",
       [] {
         Protected();
         OpenProgramFolder();
       },
       {UnsafeLine, RunningLine,
        "Verdict: not in effect: the service's program lies where others can change it (exit "
        "code 2)."},
       2},
      {"stopped by hand in a folder anyone may change",
       [] {
         Protected(Win::ServiceStopped);
         OpenProgramFolder();
       },
       {UnsafeLine,
        "Service QuiventhalmorService: stopped, automatic start; its program is this exe.",
        "Verdict: not in effect: the service's program lies where others can change it (exit "
        "code 2)."},
       2},
      {"stopped with code 4, the folder mended since",
       [] {
         Protected(Win::ServiceStopped);
         Register(Win::ServiceStopped, Win::ServiceDemandStart);
         Sim::SetServiceState(ServiceName, Win::ServiceStopped, Win::ErrorServiceSpecificError,
                              StopCodes::UnsafeLocation);
       },
       {"Service QuiventhalmorService: stopped after an error (code 4: its program lies where "
        "others can change it, so it did not start), manual start; its program is this exe.",
        "Verdict: not in effect: the service stopped after an error (code 4: its program lies "
        "where others can change it, so it did not start) (exit code 2)."},
       2},
      {"where the program leads cannot be found",
       [] {
         Protected();
         Sim::FailCall(Sim::TCall::GetFinalPath, Win::ErrorFileNotFound, ThisExe, 2);
       },
       {"Where the service's program leads could not be found, so the service does not start "
        "from there: where C:\\Program Files\\Quiventhalmor\\Quiventhalmor.exe leads could not be "
        "found (error 2).",
        "Verdict: not in effect: where the service's program leads could not be found (exit code "
        "2)."},
       2},
      // Wine 8 keeps a service RUNNING after its process ended with 1; Windows reports 1067.
      {"running, its process ended",
       [] {
         Protected();
         Sim::EndServiceProcess(ServiceName, 1);
       },
       {RunningLine,
        "Service QuiventhalmorService: reported running, but its process has gone (process ID "
        "676 ended with exit code 1), so nothing keeps the active hours.",
        HoursRightLine,
        "Verdict: not in effect: the service's process has gone, though it is reported running "
        "(exit code 2)."},
       2},
      {"running, no process has its ID",
       [] {
         Protected();
         Sim::EndServiceProcess(ServiceName, 1, true);
       },
       {"Service QuiventhalmorService: reported running, but its process has gone (no process "
        "has process ID 676), so nothing keeps the active hours."},
       2},
      {"running, its process not to be opened by a standard user",
       [] {
         Protected();
         Sim::SetElevated(false);
       },
       {RunningLine,
        "Service QuiventhalmorService: whether its process (process ID 676) runs could not be "
        "checked (error 5).",
        "Verdict: in effect (exit code 0)."},
       0},
      {"paused, its process ended",
       [] {
         Protected(Win::ServicePaused);
         Sim::EndServiceProcess(ServiceName, 0);
       },
       {"Service QuiventhalmorService: reported paused, but its process has gone (process ID 676 "
        "ended with exit code 0), so nothing keeps the active hours."},
       2},
      // Paths compared ordinally: one that only looks like this exe's is another program.
      {"registered for a path with a zero-width space in it",
       [] {
         Protected();
         Sim::SetModuleFileName(
             "C:\\Program Files\\Quiventhalmor\\Quiv\xE2\x80\x8B"
             "enthalmor.exe");
       },
       {"Service QuiventhalmorService: running, automatic start; its program is C:\\Program "
        "Files\\Quiventhalmor\\Quiventhalmor.exe, not this exe."},
       0},
  };
}

TEST_P(ReportsEveryFinding, AndTheVerdictItGivesAsExitCode) {
  const TReportCase& c = GetParam();
  const TFreshWorld world;
  Sim::SetModuleFileName(ThisExe);
  Sim::SetStandardOutput(Sim::TOutput::File);
  c.Setup();
  EXPECT_EQ(Run({"/status"}), c.ExitCode);
  const auto lines = OutputLines();
  auto from = lines.begin();
  for (const auto& wanted : c.Lines) {
    const auto found = std::find(from, lines.end(), wanted);
    EXPECT_NE(found, lines.end()) << "missing: " << wanted << "\n" << Sim::StandardOutput();
    if (found != lines.end()) from = found + 1;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("Verdict: ", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("(exit code " + std::to_string(c.ExitCode) + ")"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Status, ReportsEveryFinding,
                         ::testing::ValuesIn(ReportsEveryFinding::Cases()),
                         [](const auto& row) { return CaseName(row.param.Name); });

TEST_F(Status, OnlyReadsAndAsksForNoRightBeyondReading) {
  // A standard user's process: any wider right would be refused and show in the report.
  Sim::SetElevated(false);
  Sim::SetModuleFileName(ThisExe);
  Sim::SetStandardOutput(Sim::TOutput::Pipe);
  Protected();
  Set(Policy, "SetComplianceDeadline", 1);
  Set(Policy, "ConfigureDeadlineForQualityUpdates", 7);
  Set(Mdm, "ActiveHoursMaxRange", 18);
  const auto before = Sim::Values(TView::Bits64, Policy);
  Sim::ClearCalls();

  EXPECT_EQ(Run({"/status"}), 3);
  EXPECT_EQ(FirstLine(OutputLines()), RunningLine);

  std::size_t keysOpened = 0;
  for (const auto& call : Sim::Calls()) {
    SCOPED_TRACE(call.Detail);
    switch (call.Call) {
      case Sim::TCall::OpenKey:
        ++keysOpened;
        EXPECT_EQ(call.Access, Win::KeyRead | Win::KeyWow64_64Key);
        break;
      case Sim::TCall::OpenSCManager:
        EXPECT_EQ(call.Access, Win::ScManagerConnect);
        break;
      case Sim::TCall::OpenService:
        EXPECT_EQ(call.Access, Win::ServiceQueryStatus | Win::ServiceQueryConfig);
        break;
      case Sim::TCall::QueryValueRead:
      case Sim::TCall::QueryValueExists:
      case Sim::TCall::CloseKey:
      case Sim::TCall::QueryServiceStatus:
      case Sim::TCall::QueryServiceConfig:
      case Sim::TCall::CloseServiceHandle:
      case Sim::TCall::WriteStandardOutput:
      case Sim::TCall::GetFileSecurity:    // the owner and access list, read with READ_CONTROL
      case Sim::TCall::GetKeySecurity:     // the settings key's likewise
      case Sim::TCall::GetLocalSystemSid:  // the account the service runs as
      case Sim::TCall::GetFinalPath:       // the program opened for no access, its name read
      case Sim::TCall::GetLinkSecurity:    // a link's own descriptor, read with READ_CONTROL
      case Sim::TCall::GetDriveType:
      case Sim::TCall::GetVolumePath:      // the volume that holds the program
      case Sim::TCall::ExpandEnvironment:  // the profiles' folders, from the environment
      case Sim::TCall::ListSubKeys:        // and from the list of user profiles
      case Sim::TCall::OpenProcess:        // the service's, for query only
        break;
      default:
        ADD_FAILURE() << "a call that /status has no business making: "
                      << static_cast<int>(call.Call);
    }
  }
  // The service's key (for a mark of deletion), the settings (for the hours, and again with the
  // policy stores for Windows' own switch), two policy keys, the MDM store, RebootRequired, the
  // service's record of other writers, the list of user profiles.
  EXPECT_EQ(keysOpened, 9u);
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::CloseKey), 4u);  // the five missing ones never opened
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::CloseServiceHandle), 2u);
  // Opening for reading creates nothing, and what was there stays as it was.
  EXPECT_FALSE(Sim::KeyExists(TView::Bits64, PolicyAu));
  EXPECT_FALSE(Sim::KeyExists(TView::Bits64, RebootRequired));
  EXPECT_EQ(Sim::Values(TView::Bits64, Policy).size(), before.size());
  EXPECT_TRUE(Sim::Events().empty());
}

TEST_F(Status, WorksWhereRegistrationIsRefusedForWantOfRights) {
  Sim::SetElevated(false);
  Sim::SetModuleFileName(ThisExe);
  Sim::SetStandardOutput(Sim::TOutput::File);
  EXPECT_EQ(Run({"/install", "/silent"}), 1);
  const auto dialogs = Sim::Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Caption, "Anwendungsfehler");
  EXPECT_TRUE(Sim::Services().empty());
  Protected();
  EXPECT_EQ(Run({"/status"}), 0);
  // The refusal's text went to the same file first, then the report.
  const auto lines = OutputLines();
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Exception EOSError in Modul Quiventhalmor.exe.");
  EXPECT_EQ(lines[4], RunningLine);
}

TEST_F(Status, GoesToStandardOutputOrADialogOrNowhere) {
  const struct {
    const char* Name;
    Sim::TOutput Output;
    bool Desktop;
    TArgs Args;
    bool Protected;
    bool Written;
    std::optional<Os::TDialogKind> Dialog;
  } cases[] = {
      {"into a file", Sim::TOutput::File, true, {"/status"}, true, true, std::nullopt},
      {"into a pipe, silent", Sim::TOutput::Pipe, true, {"/status", "/silent"}, true, true, {}},
      // A character device is a handle too: > nul gets the report, and no box waits.
      {"into NUL on a desktop", Sim::TOutput::Console, true, {"/status"}, true, true, {}},
      {"into NUL, not in effect", Sim::TOutput::Console, true, {"/status"}, false, true, {}},
      {"into NUL, silent", Sim::TOutput::Console, false, {"/status", "/silent"}, false, true, {}},
      {"on a desktop, in effect",
       Sim::TOutput::None,
       true,
       {"/status"},
       true,
       false,
       Os::TDialogKind::Information},
      {"on a desktop, not in effect",
       Sim::TOutput::None,
       true,
       {"-STATUS"},
       false,
       false,
       Os::TDialogKind::Warning},
      {"on a desktop, silent", Sim::TOutput::None, true, {"/silent", "/Status"}, false, false, {}},
      {"no desktop, no output", Sim::TOutput::None, false, {"/status"}, true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFreshWorld world;
    Sim::SetModuleFileName(ThisExe);
    Sim::SetStandardOutput(c.Output);
    Sim::SetInteractiveDesktop(c.Desktop);
    if (c.Protected) Protected();
    EXPECT_EQ(Run(c.Args), c.Protected ? 0 : 2);
    EXPECT_EQ(!Sim::StandardOutput().empty(), c.Written);
    const auto dialogs = Sim::Dialogs();
    ASSERT_EQ(dialogs.size(), c.Dialog ? 1u : 0u);
    if (c.Dialog) {
      EXPECT_EQ(dialogs[0].Caption, "Quiventhalmor");
      EXPECT_EQ(dialogs[0].Kind, *c.Dialog);
      // The verdict and what to do first, then the findings, a blank line between them.
      const std::string& text = dialogs[0].Text;
      EXPECT_EQ(text.rfind(c.Protected ? "In effect.\r\nWindows Update keeps"
                                       : "Not in effect: the service is not registered.\r\nStart "
                                         "the service",
                           0),
                0u)
          << text;
      EXPECT_NE(text.find("\r\n\r\nService QuiventhalmorService: "), std::string::npos);
      EXPECT_NE(text.find(".\r\n\r\nStored active hours (HKLM\\SOFTWARE\\Microsoft\\"),
                std::string::npos);
      EXPECT_EQ(text.find("Verdict: "), std::string::npos);
    }
    EXPECT_TRUE(Sim::StandardError().empty());
  }
}

TEST_F(Status, InstallAndUninstallKeepTheirPrecedence) {
  const struct {
    TArgs Args;
    bool RegisteredBefore, RegisteredAfter;
  } cases[] = {
      {{"/status", "/install", "/silent"}, false, true},
      {{"/uninstall", "-status", "/silent"}, true, false},
      {{"status"}, false, false},  // no switch without its prefix: the service mode, as before
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.front() + " " + c.Args.back());
    const TFreshWorld world;
    Sim::SetStandardOutput(Sim::TOutput::File);
    if (c.RegisteredBefore) Protected();
    Run(c.Args);
    // A running service that /uninstall removed is only marked, and goes once it stops.
    const auto services = Sim::Services();
    const auto it = services.find(ServiceName);
    EXPECT_EQ(it != services.end() && !it->second.MarkedForDelete, c.RegisteredAfter);
    EXPECT_EQ(Sim::StandardOutput(), "");
  }
}

TEST_F(Status, JsonGivesTheSameVerdictAndExitCodeAsOneObjectAndNeverADialog) {
  const struct {
    const char* Name;
    std::function<void()> Setup;
    int ExitCode;
    const char* Verdict;
    const char* Code;  // a finding the report holds
  } cases[] = {
      {"in effect", [] { Protected(); }, 0, "in-effect", "service-running"},
      {"stopped", [] { Protected(Win::ServiceStopped); }, 2, "not-in-effect", "service-stopped"},
      {"not registered", [] {}, 2, "not-in-effect", "service-not-registered"},
      {"policy hours",
       [] {
         Protected();
         Set(Policy, "SetActiveHours", 1);
       },
       4, "policy-override", "policy-active-hours"},
      {"deadline",
       [] {
         Protected();
         Set(Mdm, "ConfigureDeadlineForQualityUpdates", 3);
       },
       3, "deadline", "deadline-quality"},
      {"refused",
       [] {
         Protected();
         Sim::FailCall(Sim::TCall::OpenSCManager, Win::ErrorAccessDenied);
       },
       1, "unchecked", "service-unchecked"},
  };
  for (const auto& c : cases) {
    for (const Sim::TOutput output : {Sim::TOutput::Pipe, Sim::TOutput::Console}) {
      SCOPED_TRACE(c.Name);
      const TFreshWorld world;
      Sim::SetModuleFileName(ThisExe);
      Sim::SetStandardOutput(output);
      Sim::SetInteractiveDesktop(true);
      c.Setup();
      EXPECT_EQ(Run({"/status", "-Json"}), c.ExitCode);
      EXPECT_TRUE(Sim::Dialogs().empty());
      const std::string out = Sim::StandardOutput();
      ASSERT_FALSE(out.empty());
      EXPECT_NE(out.substr(0, 3), "\xEF\xBB\xBF");
      const auto json = nlohmann::json::parse(out);
      EXPECT_EQ(json.at("schema"), 1);
      EXPECT_EQ(json.at("exitCode"), c.ExitCode);
      EXPECT_EQ(json.at("verdict"), c.Verdict);
      EXPECT_EQ(json.at("service").at("name"), ServiceName);
      const auto& findings = json.at("findings");
      EXPECT_TRUE(std::any_of(findings.begin(), findings.end(), [&](const auto& f) {
        return f.at("code") == c.Code;
      })) << out;
      const std::string line = json.at("verdictLine");
      EXPECT_NE(line.find("(exit code " + std::to_string(c.ExitCode) + ")."), std::string::npos);
    }
  }
}

TEST_F(Status, JsonNamesTheValuesAsReadWithTheirTypes) {
  Protected();
  Set(PolicyAu, "AUOptions", 4);
  Set(PolicyAu, "NoAutoRebootWithLoggedOnUsers", 1);
  Sim::PlantValue(TView::Bits64, SettingsKey, "ActiveHoursEnd", Sim::Text("21"));
  Sim::SetModuleFileName(ThisExe);
  Sim::SetStandardOutput(Sim::TOutput::File);
  EXPECT_EQ(Run({"/status", "/json"}), 4);
  const auto json = nlohmann::json::parse(Sim::StandardOutput());
  EXPECT_EQ(json.at("activeHours").at("values").dump(),
            R"([{"data":9,"name":"ActiveHoursStart","size":4,"type":"REG_DWORD"},)"
            R"({"data":null,"name":"ActiveHoursEnd","size":3,"type":"REG_SZ"}])");
  EXPECT_EQ(json.at("service").at("state"), "running");
  EXPECT_EQ(json.at("service").at("programIsThisExe"), true);
  for (const auto& f : json.at("findings")) {
    if (f.at("code") != "policy-no-auto-reboot-with-users") continue;
    EXPECT_EQ(f.at("weight"), "policy");
    EXPECT_EQ(f.at("key"), std::string("HKLM\\") + PolicyAu);
    EXPECT_EQ(f.at("values").at(0).at("name"), "NoAutoRebootWithLoggedOnUsers");
    EXPECT_EQ(f.at("values").at(0).at("data"), 1);
    return;
  }
  ADD_FAILURE() << Sim::StandardOutput();
}

// What the service records of another writer reaches /status: a service run in which a task
// writes ActiveHoursStart twice, then /status on what it left, for the 24 hours after the last
// write it found and after them; then a record /status may not read.
TEST_F(Status, NamesAnotherWriterForTheDayAfterTheServiceFoundIt) {
  Sim::SetModuleFileName(ThisExe);
  Sim::SetStandardOutput(Sim::TOutput::File);
  Sim::SetLocal(2026, 12, 18, 9, 58);
  {
    TWorkerLoopHarness loop;
    std::int64_t slept = 0;
    Sim::OnSleep([&](std::uint32_t ms) {
      slept += ms;
      if (slept == 5 * 60000 || slept == 9 * 60000) Set(SettingsKey, "ActiveHoursStart", 8);
      if (slept >= 11 * 60000) ServiceController(Win::ServiceControlStop);
    });
    loop.Run();
    Sim::OnSleep(nullptr);
  }
  Register(Win::ServiceRunning);
  const auto written =
      Sim::DwordValue(TView::Bits64, OtherWriterState::Key, "ActiveHoursStartFoundAt");
  ASSERT_TRUE(written.has_value());
  const std::string when = MinuteText(*written);
  EXPECT_EQ(when.substr(0, 14), "2026-12-18 10:") << when;
  // What the last run wrote: standard output collects every run's.
  std::size_t mark = 0;
  const auto runAgain = [&mark](TArgs args) {
    mark = Sim::StandardOutput().size();
    return Run(std::move(args));
  };
  const auto writtenLines = [&mark] {
    std::vector<std::string> lines;
    std::istringstream in(Sim::StandardOutput().substr(mark));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line.empty() || line.back() != '\r' ? line : line.substr(0, line.size() - 1));
    return lines;
  };
  EXPECT_EQ(runAgain({"/status"}), 2);
  auto lines = writtenLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Another program wrote the active hours in the last 24 hours, as the "
                      "service found at its updates: ActiveHoursStart held 8 at " +
                          when +
                          ", found changed 2 times in the 24 hours up to then. Each time the "
                          "service wrote its own hour back within a minute."),
            lines.end())
      << Sim::StandardOutput();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "Verdict: in effect only between another program's writes: another program writes "
            "ActiveHoursStart (exit code 2).");

  EXPECT_EQ(runAgain({"/status", "/json"}), 2);
  const auto json = nlohmann::json::parse(Sim::StandardOutput().substr(mark));
  const auto& writes = json.at("otherWriters").at("writes");
  ASSERT_EQ(writes.size(), 1u) << json.dump();
  EXPECT_EQ(writes.at(0).at("name"), "ActiveHoursStart");
  EXPECT_EQ(writes.at(0).at("foundAt"), when);
  EXPECT_EQ(writes.at(0).at("held"), 8);
  EXPECT_EQ(writes.at(0).at("count"), 2);
  EXPECT_EQ(json.at("findings").at(0).at("code"), "service-running");
  EXPECT_EQ(json.at("otherWriters").at("readable"), true);

  // A minute short of a day after the write, and on the minute.
  const std::int64_t now = MinutesOf(EncodeDateTime(Os::GetLocalTime()));
  Sim::AdvanceMs((static_cast<std::int64_t>(*written) + 24 * 60 - 1 - now) * 60000);
  Hours(Sim::Dword(static_cast<std::uint32_t>(Os::GetLocalTime().Hour)),
        Sim::Dword((Os::GetLocalTime().Hour + 12u) % 24));
  EXPECT_EQ(runAgain({"/status"}), 2) << Sim::StandardOutput().substr(mark);
  Sim::AdvanceMs(60000);
  EXPECT_EQ(runAgain({"/status"}), 0) << Sim::StandardOutput().substr(mark);

  Sim::FailCall(Sim::TCall::OpenKey, Win::ErrorAccessDenied, OtherWriterState::Key);
  EXPECT_EQ(runAgain({"/status"}), 0);
  lines = writtenLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Whether another program wrote the active hours could not be read (HKLM\\" +
                          OtherWriterState::Key + ", error 5)."),
            lines.end())
      << Sim::StandardOutput();
}

// The stored values the service's own read fails on, found by /status by the same rule: each
// row runs the service on the value, then /status on what the run left. Whenever the run stops
// with code 1, /status leads with hours-unusable and names exactly that value; whenever the
// service rewrites the value instead (a short REG_DWORD, a number out of range), it does not.
TEST_F(Status, FindsTheStoredValuesTheServiceStopsOnByTheServicesOwnRule) {
  const auto raw = [](std::uint32_t type, std::size_t size) {
    return Sim::TValue{type, std::vector<std::uint8_t>(size, 0x31)};
  };
  const struct {
    const char* Name;
    const char* Value;
    Sim::TValue Stored;
    bool Stops;
    const char* Type;
    std::uint32_t Size;  // as the 4-byte read gives it
  } cases[] = {
      {"REG_SZ that fits the read", "ActiveHoursStart", Sim::Text("x"), true, "REG_SZ", 2},
      {"REG_SZ too long for it", "ActiveHoursStart", Sim::Text("abcd"), true, "REG_SZ", 5},
      {"REG_QWORD", "ActiveHoursStart", raw(11, 8), true, "REG_QWORD", 8},
      {"REG_MULTI_SZ", "ActiveHoursEnd", Sim::MultiText({"9"}), true, "REG_MULTI_SZ", 3},
      {"REG_NONE, empty", "ActiveHoursStart", raw(0, 0), true, "REG_NONE", 0},
      {"REG_DWORD_BIG_ENDIAN", "ActiveHoursStart", raw(5, 4), true, "REG_DWORD_BIG_ENDIAN", 4},
      {"1 MiB REG_BINARY", "ActiveHoursEnd", raw(3, 1u << 20), true, "REG_BINARY", 1u << 20},
      {"REG_DWORD of 8 bytes", "ActiveHoursEnd", raw(4, 8), true, "REG_DWORD", 8},
      {"REG_DWORD of 1 byte: rewritten", "ActiveHoursStart", raw(4, 1), false, "", 0},
      {"REG_DWORD of no hour: rewritten", "ActiveHoursStart", Sim::Dword(30), false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFreshWorld world;
    Sim::SetModuleFileName(ThisExe);
    Sim::SetStandardOutput(Sim::TOutput::File);
    Register(Win::ServiceRunning);
    Hours(Sim::Dword(9), Sim::Dword(21));
    Sim::PlantValue(TView::Bits64, SettingsKey, c.Value, c.Stored);
    // The service's first update, then a stop: what its stopped report says is what the
    // service control manager gives /status.
    TQuiventhalmorService service;
    ServiceInstance = &service;
    Sim::OnSleep([](std::uint32_t) { ServiceController(Win::ServiceControlStop); });
    service.Main(Sim::ConnectAsService(service.Name));
    Sim::OnSleep(nullptr);
    ServiceInstance = nullptr;
    const auto reports = Sim::StatusReports();
    ASSERT_FALSE(reports.empty()) << "the service reported no status";
    const Os::TServiceStatus last = reports.back();
    const bool stopped = last.ServiceSpecificExitCode == StopCodes::StoredValue &&
                         last.Win32ExitCode == Win::ErrorServiceSpecificError;
    EXPECT_EQ(stopped, c.Stops);
    if (!stopped) continue;  // the service mended it, and keeps running
    Sim::SetServiceState(ServiceName, Win::ServiceStopped, last.Win32ExitCode,
                         last.ServiceSpecificExitCode);

    EXPECT_EQ(Run({"/status", "/json"}), 2);
    const auto json = nlohmann::json::parse(Sim::StandardOutput());
    const auto& lead = json.at("findings").at(0);
    EXPECT_EQ(lead.at("code"), "hours-unusable");
    EXPECT_EQ(lead.at("weight"), "fixable");
    EXPECT_EQ(lead.at("key"), "HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings");
    EXPECT_EQ(lead.at("values").dump(),
              nlohmann::json::array(
                  {{{"name", c.Value}, {"type", c.Type}, {"size", c.Size}, {"data", nullptr}}})
                  .dump());
    EXPECT_EQ(json.at("service").at("win32ExitCode"), 1066);
    EXPECT_EQ(json.at("service").at("serviceExitCode"), 1);
    const std::string line = json.at("verdictLine");
    EXPECT_EQ(line, std::string("Verdict: not in effect: the service stops on the stored ") +
                        c.Value + " (" + c.Type + ", " + std::to_string(c.Size) +
                        " bytes), which it does not repair (exit code 2).");
    const std::string text = lead.at("text");
    for (const std::string& part :
         {std::string("does not repair it"), std::string("within a minute of its next start"),
          "reg delete \"HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings\" /v " +
              std::string(c.Value) + " /f /reg:64"})
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
}

// Both values unusable: one finding that names both, and one command each.
TEST_F(Status, NamesBothUnusableValuesInOneFinding) {
  Sim::SetModuleFileName(ThisExe);
  Sim::SetStandardOutput(Sim::TOutput::File);
  Register(Win::ServiceStopped);
  Hours(Sim::Text("9"), Sim::TValue{11, std::vector<std::uint8_t>(8, 0)});
  EXPECT_EQ(Run({"/status"}), 2);
  EXPECT_EQ(FirstLine(OutputLines()),
            "Stored ActiveHoursStart (REG_SZ, 2 bytes) and ActiveHoursEnd (REG_QWORD, 8 bytes) in "
            "HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings: no REG_DWORD the service can "
            "read. The service stops at its first update on them and does not repair them. Delete "
            "them (reg delete \"HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings\" /v "
            "ActiveHoursStart /f /reg:64; reg delete "
            "\"HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings\" /v ActiveHoursEnd /f "
            "/reg:64), and the service writes the value again within a minute of its next start.");
}

// How the service last stopped, as the service control manager keeps it: in the service's
// line, in the verdict when it leads, and as numbers in the JSON.
TEST_F(Status, SaysHowTheServiceLastStopped) {
  const struct {
    const char* Name;
    std::uint32_t State, Win32, Specific;
    const char* Line;     // the service's line, after "Service QuiventhalmorService: "
    const char* Verdict;  // after "Verdict: not in effect: "
  } cases[] = {
      {"an orderly stop", Win::ServiceStopped, 0, 0, "stopped", "the service is stopped"},
      {"a stored value", Win::ServiceStopped, 1066, 1,
       "stopped after an error (code 1: a stored active-hours value could not be read or "
       "written)",
       "the service stopped after an error (code 1: a stored active-hours value could not be read "
       "or written)"},
      {"a failed check", Win::ServiceStopped, 1066, 2,
       "stopped after an error (code 2: the computed window failed its own check)", nullptr},
      {"another error", Win::ServiceStopped, 1066, 3,
       "stopped after an error (code 3: an unexpected error in the update)", nullptr},
      {"a code the service never gives", Win::ServiceStopped, 1066, 77,
       "stopped after an error (code 77)", nullptr},
      {"a Win32 code", Win::ServiceStopped, 5, 0, "stopped after an error (Win32 error 5)",
       nullptr},
      {"codes left while paused count for nothing", Win::ServicePaused, 1066, 1, "paused",
       "the service is paused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFreshWorld world;
    Sim::SetModuleFileName(ThisExe);
    Sim::SetStandardOutput(Sim::TOutput::File);
    Protected(c.State);
    Sim::SetServiceState(ServiceName, c.State, c.Win32, c.Specific);
    EXPECT_EQ(Run({"/status"}), 2);
    const auto lines = OutputLines();
    EXPECT_EQ(FirstLine(lines), std::string("Service QuiventhalmorService: ") + c.Line +
                                    ", automatic start; its program is this exe.");
    if (c.Verdict) {
      EXPECT_EQ(LastLine(lines),
                std::string("Verdict: not in effect: ") + c.Verdict + " (exit code 2).");
    }
  }
  // The JSON's numbers: null unless stopped.
  for (const std::uint32_t state : {Win::ServiceStopped, Win::ServiceRunning}) {
    const TFreshWorld world;
    Sim::SetModuleFileName(ThisExe);
    Sim::SetStandardOutput(Sim::TOutput::File);
    Protected(state);
    Sim::SetServiceState(ServiceName, state, 1066, 1);
    (void)Run({"/status", "/json"});
    const auto service = nlohmann::json::parse(Sim::StandardOutput()).at("service");
    const bool stopped = state == Win::ServiceStopped;
    EXPECT_EQ(service.at("win32ExitCode"), stopped ? nlohmann::json(1066) : nlohmann::json());
    EXPECT_EQ(service.at("serviceExitCode"), stopped ? nlohmann::json(1) : nlohmann::json());
  }
}

// Every value the decision table's rows name is read from its store and reaches a finding:
// each, stored as text where a REG_DWORD belongs, shows in the JSON under its store's key with
// the type it was read with. A row whose value the reading skipped would leave it out.
TEST_F(Status, EveryValueTheRowsNameIsReadFromItsStoreAndJudged) {
  const struct {
    TPolicyStore Store;
    const char* Key;
  } stores[] = {{TPolicyStore::Gp, Policy}, {TPolicyStore::Au, PolicyAu}, {TPolicyStore::Mdm, Mdm}};
  std::size_t names = 0;
  for (const auto& store : stores) {
    for (const std::string& name : PolicyValueNames(store.Store)) {
      SCOPED_TRACE(std::string(store.Key) + " " + name);
      ++names;
      const TFreshWorld world;
      Sim::SetModuleFileName(ThisExe);
      Sim::SetStandardOutput(Sim::TOutput::File);
      Protected();
      Sim::PlantValue(TView::Bits64, store.Key, name, Sim::Text("x"));
      // A grace period is shown beside its deadline only; it has no range of its own.
      if (name == "ConfigureDeadlineGracePeriodForFeatureUpdates")
        Set(store.Key, "ConfigureDeadlineForFeatureUpdates", 5);
      (void)Run({"/status", "/json"});
      const auto json = nlohmann::json::parse(Sim::StandardOutput());
      bool shown = false;
      for (const auto& finding : json.at("findings")) {
        if (finding.at("key") != std::string("HKLM\\") + store.Key) continue;
        for (const auto& value : finding.at("values"))
          shown = shown || (value.at("name") == name && value.at("type") == "REG_SZ");
      }
      EXPECT_TRUE(shown) << Sim::StandardOutput();
    }
  }
  EXPECT_GE(names, 30u);  // the three stores' values, each once
}

// The box opens with what helps for the cause that leads: not "start the service" where
// starting it cannot help or is not needed.
TEST_F(Status, TheBoxAdvisesWhatHelpsTheLeadingCause) {
  const struct {
    const char* Name;
    std::function<void()> Setup;
    const char* Opening;
  } cases[] = {
      {"a value the service stops on",
       [] {
         Register(Win::ServiceStopped);
         Hours(Sim::Text("9"), Sim::Dword(21));
       },
       "Not in effect: the service stops on the stored ActiveHoursStart (REG_SZ, 2 bytes), which "
       "it does not repair.\r\nStarting the service does not help"},
      {"running on manual start",
       [] {
         Register(Win::ServiceRunning, Win::ServiceDemandStart);
         Hours(Sim::Dword(9), Sim::Dword(21));
       },
       "In effect until the next restart: set automatic start.\r\nAs an administrator, set the "
       "service to start automatically (in Services, or with sc config QuiventhalmorService "
       "start= auto). It is running now and needs no start."},
      {"stopped", [] { Protected(Win::ServiceStopped); },
       "Not in effect: the service is stopped.\r\nStart the service: as an administrator, set it "
       "to start automatically and start it (in Services, or with sc config QuiventhalmorService "
       "start= auto and sc start QuiventhalmorService)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFreshWorld world;
    Sim::SetModuleFileName(ThisExe);
    Sim::SetStandardOutput(Sim::TOutput::None);
    Sim::SetInteractiveDesktop(true);
    c.Setup();
    EXPECT_EQ(Run({"/status"}), 2);
    const auto dialogs = Sim::Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Text.rfind(c.Opening, 0), 0u) << dialogs[0].Text;
  }
}

}  // namespace
