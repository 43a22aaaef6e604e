#include "status/StatusProbe.h"

#include "names/WindowsUpdateNames.h"
#include "platform/Registry.h"
#include "platform/os/Os.h"
#include "platform/os/WinValues.h"
#include "status/StatusPolicies.h"
#include "status/StatusVerdict.h"

namespace {

using namespace WuNames;

// The stored active hours: the service's two values, and no others.
const std::vector<std::string> SettingsValues = {ActiveHoursStart, ActiveHoursEnd};

TValueRead ReadValue(const Os::TRegKey& key, const std::string& name) {
  // Room for one DWORD only: anything larger is no DWORD, and MoreData says so.
  std::uint32_t type = 0;
  std::uint32_t data = 0;
  std::uint32_t size = sizeof data;
  const std::uint32_t result = Os::QueryRegistryValue(key, name, type, &data, size);
  TValueRead read;
  read.Type = type;
  read.Size = size;
  if (result == Win::ErrorFileNotFound) {
    read.Kind = TValueRead::TKind::Absent;
  } else if (result == Win::ErrorSuccess && type == Win::RegDword && size == sizeof data) {
    read.Kind = TValueRead::TKind::Dword;
    read.Number = data;
  } else if (result == Win::ErrorSuccess || result == Win::ErrorMoreData) {
    read.Kind = TValueRead::TKind::OtherType;
    // The same read as the service's: room for 4 bytes, so the same result and type.
    read.StopsService = TRegistry::IntegerReadFails(result, type);
  } else {
    read.Kind = TValueRead::TKind::Refused;
    read.Error = result;
  }
  return read;
}

TKeyRead ReadKey(const char* path, const std::vector<std::string>& names) {
  TKeyRead read;
  read.Path = path;
  Os::TRegKey key;
  read.Error = Os::OpenRegistryKey(Win::HkeyLocalMachine, path, ReadAccess, key);
  if (read.Error != Win::ErrorSuccess) return read;
  for (const std::string& name : names) {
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
  if (Os::QueryServiceStatus(service, status)) {
    finding.State = status.CurrentState;
    if (status.CurrentState == Win::ServiceStopped) {
      finding.Win32ExitCode = status.Win32ExitCode;
      finding.ServiceExitCode = status.ServiceSpecificExitCode;
    }
  } else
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

// Each store's values as the decision table's rows name them (StatusPolicies.h): a rule
// whose value is not read here could never fire.
TPolicyStores ReadPolicyStores() {
  return {ReadKey(PolicyKey, PolicyValueNames(TPolicyStore::Gp)),
          ReadKey(PolicyAuKey, PolicyValueNames(TPolicyStore::Au)),
          ReadKey(MdmKey, PolicyValueNames(TPolicyStore::Mdm))};
}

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
  TPolicyStores policies = ReadPolicyStores();
  findings.Policy = std::move(policies.Gp);
  findings.PolicyAu = std::move(policies.Au);
  findings.Mdm = std::move(policies.Mdm);
  findings.RebootRequired = KeyPresence(RebootRequiredKey);
  const Os::TSystemTime now = Os::GetLocalTime();
  findings.Hour = now.Hour;
  findings.Minute = now.Minute;
  return findings;
}
