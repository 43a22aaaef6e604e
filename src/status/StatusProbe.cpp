#include "status/StatusProbe.h"

#include "names/WindowsUpdateNames.h"
#include "platform/os/Os.h"
#include "platform/os/WinValues.h"
#include "status/StatusVerdict.h"

namespace {

using namespace WuNames;

// The values read from each key, and no others: each one Microsoft documents as deciding,
// beside or instead of the stored active hours, when Windows restarts
// (StatusPolicies.cpp quotes where).
constexpr const char* SettingsValues[] = {ActiveHoursStart, ActiveHoursEnd};
constexpr const char* PolicyValues[] = {
    SetActiveHours,
    ActiveHoursStart,
    ActiveHoursEnd,
    SetActiveHoursMaxRange,
    ActiveHoursMaxRange,
    SetComplianceDeadline,
    DeadlineForQualityUpdates,
    DeadlineForFeatureUpdates,
    DeadlineGracePeriod,
    DeadlineGracePeriodForFeatureUpdates,
    DeadlineNoAutoReboot,
    SetAutoRestartDeadline,
    AutoRestartDeadline,
    AutoRestartDeadlineForFeatureUpdates,
    SetEduRestart,
};
constexpr const char* PolicyAuValues[] = {
    NoAutoUpdate,          AuOptions,        ScheduledInstallDay,
    ScheduledInstallTime,  AlwaysAutoReboot, AlwaysAutoRebootMinutes,
    NoAutoRebootWithUsers,
};
constexpr const char* MdmValues[] = {
    ActiveHoursStart,
    ActiveHoursEnd,
    ActiveHoursMaxRange,
    AllowAutoUpdate,
    ScheduledInstallDay,
    ScheduledInstallTime,
    DeadlineForQualityUpdates,
    DeadlineForFeatureUpdates,
    DeadlineGracePeriod,
    DeadlineGracePeriodForFeatureUpdates,
    DeadlineNoAutoReboot,
    AutoRestartDeadline,
    AutoRestartDeadlineForFeatureUpdates,
    SetEduRestart,
};

TValueRead ReadValue(const Os::TRegKey& key, const std::string& name) {
  // Room for one DWORD only: anything larger is no DWORD, and MoreData says so.
  std::uint32_t type = 0;
  std::uint32_t data = 0;
  std::uint32_t size = sizeof data;
  const std::uint32_t result = Os::QueryRegistryValue(key, name, type, &data, size);
  TValueRead read;
  read.Type = type;
  if (result == Win::ErrorFileNotFound) {
    read.Kind = TValueRead::TKind::Absent;
  } else if (result == Win::ErrorSuccess && type == Win::RegDword && size == sizeof data) {
    read.Kind = TValueRead::TKind::Dword;
    read.Number = data;
  } else if (result == Win::ErrorSuccess || result == Win::ErrorMoreData) {
    read.Kind = TValueRead::TKind::OtherType;
  } else {
    read.Kind = TValueRead::TKind::Refused;
    read.Error = result;
  }
  return read;
}

template <std::size_t N>
TKeyRead ReadKey(const char* path, const char* const (&names)[N]) {
  TKeyRead read;
  read.Path = path;
  Os::TRegKey key;
  read.Error = Os::OpenRegistryKey(Win::HkeyLocalMachine, path, ReadAccess, key);
  if (read.Error != Win::ErrorSuccess) return read;
  for (const char* name : names) {
    const TValueRead value = ReadValue(key, name);
    if (value.Kind != TValueRead::TKind::Absent) read.Values[name] = value;
  }
  return read;
}

std::uint32_t KeyPresence(const char* path) {
  Os::TRegKey key;
  return Os::OpenRegistryKey(Win::HkeyLocalMachine, path, ReadAccess, key);
}

// Status and registration are read separately: one refused query leaves the other.
TServiceFinding ProbeService(const std::string& name) {
  TServiceFinding finding;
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
      finding.Presence = TServiceFinding::TPresence::NotRegistered;
    return finding;
  }
  finding.Presence = TServiceFinding::TPresence::Registered;
  Os::TServiceStatus status;
  if (Os::QueryServiceStatus(service, status))
    finding.State = status.CurrentState;
  else
    finding.StateError = Os::LastError();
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

TStatusFindings ProbeStatus(const std::string& serviceName) {
  TStatusFindings findings;
  findings.ServiceName = serviceName;
  // Where it really lies, as /install registers it: a start through a link is still this exe.
  findings.ThisExe = FinalProgramPath(Os::GetModuleFileName());
  findings.Service = ProbeService(serviceName);
  if (findings.Service.BinaryPath) {
    // Without the account's SID only SYSTEM, Administrators and TrustedInstaller are trusted.
    std::string account;
    if (Os::GetProcessUserSid(account) != Win::ErrorSuccess) account.clear();
    findings.LocationChecked = true;
    findings.LocationProblem =
        FindLocationProblem(ProgramOf(*findings.Service.BinaryPath), account);
  }
  findings.Settings = ReadKey(SettingsKey, SettingsValues);
  findings.Policy = ReadKey(PolicyKey, PolicyValues);
  findings.PolicyAu = ReadKey(PolicyAuKey, PolicyAuValues);
  findings.Mdm = ReadKey(MdmKey, MdmValues);
  findings.RebootRequired = KeyPresence(RebootRequiredKey);
  const Os::TSystemTime now = Os::GetLocalTime();
  findings.Hour = now.Hour;
  findings.Minute = now.Minute;
  return findings;
}
