#include "status/StatusProbe.h"

#include "constants/OtherWriterState.h"
#include "constants/WindowsUpdateNames.h"
#include "os/Os.h"
#include "os/WinValues.h"
#include "policies/PolicyStoreReader.h"
#include "status/OtherWriterFinding.h"
#include "status/SettingsKeyAccess.h"
#include "status/StatusVerdict.h"

namespace {

using namespace WuNames;

// The stored active hours: the service's two values, and no others.
const std::vector<std::string> SettingsValues = {ActiveHoursStart, ActiveHoursEnd};
// What the service control manager leaves in a service's key when DeleteService marks it.
constexpr const char* DeleteFlag = "DeleteFlag";

// Finds whether the process behind a service that is not stopped still runs. Microsoft,
// SERVICE_STATUS_PROCESS, dwProcessId: "The process identifier of the service." A service
// manager that kept a state of a process that has gone (Wine 8 keeps RUNNING after the
// process's exit with 1) is no protection: the ID names no process then, or one that ended.
void ProbeProcess(std::uint32_t processId, TServiceReading& finding) {
  finding.ProcessId = processId;
  std::optional<std::uint32_t> exitCode;
  const std::uint32_t error =
      processId == 0 ? Win::ErrorInvalidParameter : Os::QueryProcessExit(processId, exitCode);
  if (error == Win::ErrorSuccess) {
    finding.Process = exitCode ? TServiceReading::TProcess::Gone : TServiceReading::TProcess::Runs;
    finding.ProcessExitCode = exitCode;
  } else if (error == Win::ErrorInvalidParameter) {
    finding.Process = TServiceReading::TProcess::Gone;
  } else {
    finding.Process = TServiceReading::TProcess::Unchecked;
    finding.ProcessError = error;
  }
}

// Reads status and registration separately, so that one refused query leaves the other.
TServiceReading ProbeService(const std::string& name) {
  TServiceReading finding;
  const Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerConnect);
  if (!manager) {
    finding.Error = Os::LastError();
    return finding;
  }
  const Os::TServiceHandle service =
      Os::OpenService(manager, name, Win::ServiceQueryStatus | Win::ServiceQueryConfig);
  if (!service) {
    finding.Error = Os::LastError();
    if (finding.Error == Win::ErrorServiceDoesNotExist)
      finding.Presence = TServiceReading::TPresence::NotRegistered;
    return finding;
  }
  finding.Presence = TServiceReading::TPresence::Registered;
  Os::TServiceStatus status;
  if (Os::QueryServiceStatus(service, status)) {
    finding.State = status.CurrentState;
    if (status.CurrentState == Win::ServiceStopped) {
      finding.Win32ExitCode = status.Win32ExitCode;
      finding.ServiceExitCode = status.ServiceSpecificExitCode;
    } else {
      ProbeProcess(status.ProcessId, finding);
    }
  } else
    finding.StateError = Os::LastError();
  // DeleteService, Remarks: "The DeleteService function marks a service for deletion from the
  // service control manager database. The database entry is not removed until all open
  // handles to the service have been closed by calls to the CloseServiceHandle function, and
  // the service is not running." No query of the service manager's tells a marked service
  // from another (a change of its configuration is refused with ERROR_SERVICE_MARKED_FOR_DELETE,
  // but that is a change); the mark it keeps in the service's key is read instead.
  finding.Key = ReadKey(("SYSTEM\\CurrentControlSet\\Services\\" + name).c_str(), {DeleteFlag});
  Os::TServiceConfig config;
  if (Os::QueryServiceConfig(service, config)) {
    finding.StartType = config.StartType;
    finding.BinaryPath = config.BinaryPathName;
  } else {
    finding.ConfigError = Os::LastError();
  }
  return finding;
}

}  // namespace

TStatusReadings ProbeStatus(const std::string& serviceName) {
  TStatusReadings findings;
  findings.ServiceName = serviceName;
  // The exe is taken where it really lies, as /install registers it: a start through a link is
  // still this exe.
  findings.ThisExe = FinalProgramPath(Os::GetModuleFileName());
  findings.Service = ProbeService(serviceName);
  if (findings.Service.BinaryPath) {
    // Weighed for LocalSystem, as the start weighs it, whoever runs /status.
    findings.LocationChecked = true;
    findings.LocationProblem = FindStartProblem(ProgramOf(*findings.Service.BinaryPath));
  }
  findings.Settings = ReadKey(SettingsKey, SettingsValues);
  findings.SettingsAccess = ProbeSettingsAccess(SettingsKey);
  findings.Policies = ReadPolicyStores();
  findings.RebootRequired = KeyPresence(RebootRequiredKey);
  findings.OtherWriters = ReadKey(OtherWriterState::Key.c_str(), OtherWriterStateValues());
  const Os::TSystemTime now = Os::GetLocalTime();
  findings.Hour = now.Hour;
  findings.Minute = now.Minute;
  findings.ClockMinute = MinutesOf(EncodeDateTime(now));
  return findings;
}
