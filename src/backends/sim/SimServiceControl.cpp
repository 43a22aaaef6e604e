// The service control manager's calls of the boundary, checked as Windows checks them:
// the kind of handle, the rights it holds, and what a standard user may open.
#include "backends/sim/SimAccessRights.h"
#include "backends/sim/SimWorld.h"

namespace Sim {

namespace {

using namespace Win;

// Fails the call with code as its last error, giving what it returns then: false, a null
// handle or pointer.
template <class TResult = bool>
TResult Fail(std::uint32_t code) {
  SetLastError(code);
  return TResult{};
}
constexpr auto NoHandle = &Fail<Os::TServiceHandle>;

// The entry of a handle to the manager (service false) or to a service, or null with the
// last error set.
const TServiceHandleEntry* EntryOf(TWorld& w, const Os::TServiceHandle& handle, bool service) {
  const auto it = w.ServiceManager.Handles.find(handle.Get());
  if (it != w.ServiceManager.Handles.end() && it->second.Service.empty() != service)
    return &it->second;
  return Fail<const TServiceHandleEntry*>(ErrorInvalidHandle);
}

Os::TServiceHandle NewServiceHandle(TWorld& w, const std::string& service, std::uint32_t granted) {
  const Os::Handle handle = NewHandle(w);
  w.ServiceManager.Handles[handle] = {service, granted};
  return Os::TServiceHandle(handle);
}

// DeleteService, Remarks: "The database entry is not removed until all open handles to the
// service have been closed by calls to the CloseServiceHandle function, and the service is
// not running."
// The service's key in the registry, where the service manager keeps its mark (below).
std::string ServiceKeyPath(const std::string& name) {
  return KeyPath("SYSTEM\\CurrentControlSet\\Services\\" + name);
}

// "The service control manager deletes the service by deleting the service key and its
// subkeys from the registry." (the same Remarks)
void RemoveIfUnused(TWorld& w, const std::string& name) {
  const auto found = w.ServiceManager.Services.find(Upper(name));
  if (found == w.ServiceManager.Services.end() || !found->second.MarkedForDelete ||
      found->second.State != ServiceStopped)
    return;
  for (const auto& [handle, entry] : w.ServiceManager.Handles)
    if (Upper(entry.Service) == found->first) return;
  w.ServiceManager.Services.erase(found);
  auto& keys = w.Registry.Keys[TView::Bits64];
  const std::string path = ServiceKeyPath(name);
  keys.erase(path);
  keys.erase(keys.lower_bound(path + "\\"), keys.lower_bound(path + "]"));
}

}  // namespace

std::map<std::string, TServiceRecord> Services() {
  TLockedWorld w;
  std::map<std::string, TServiceRecord> result;
  for (const auto& [upper, record] : w->ServiceManager.Services)
    result[record.Config.Name] = record;
  return result;
}

void PlantService(const Os::TServiceConfig& config) {
  TLockedWorld()->ServiceManager.Services[Upper(config.Name)] = {config};
}

void EndServiceProcess(const std::string& name, std::uint32_t exitCode, bool forgotten) {
  TLockedWorld w;
  const std::uint32_t id = w->ServiceManager.Services.at(Upper(name)).ProcessId;
  if (forgotten)
    w->Process.Others.erase(id);
  else
    w->Process.Others[id] = exitCode;
}

void SetServiceState(const std::string& name, std::uint32_t state, std::uint32_t win32,
                     std::uint32_t specific) {
  TLockedWorld w;
  TServiceRecord& record = w->ServiceManager.Services.at(Upper(name));
  record.State = state;
  // QueryServiceStatusEx gives the process of a service that is not stopped, and 0 for one
  // that is (SERVICE_STATUS_PROCESS, dwProcessId); a state set here keeps a process that runs.
  if (state == ServiceStopped)
    record.ProcessId = 0;
  else if (record.ProcessId == 0) {
    record.ProcessId = w->Process.NextOtherId++;
    w->Process.Others[record.ProcessId] = std::nullopt;
  }
  record.Win32ExitCode = win32;
  record.ServiceSpecificExitCode = specific;
  RemoveIfUnused(*w, name);
}

TServiceRecord* RecordFor(TWorld& w, TCall call, const Os::TServiceHandle& service,
                          std::uint32_t right, std::uint32_t access) {
  const auto named = w.ServiceManager.Handles.find(service.Get());
  const std::string name = named == w.ServiceManager.Handles.end() ? "" : named->second.Service;
  if (RecordAndTakeFailure(w, call, name, access)) return nullptr;
  const TServiceHandleEntry* entry = EntryOf(w, service, true);
  if (entry == nullptr) return nullptr;
  if ((entry->Granted & right) != right) return Fail<TServiceRecord*>(ErrorAccessDenied);
  const auto found = w.ServiceManager.Services.find(Upper(entry->Service));
  // ChangeServiceConfig2, ERROR_SERVICE_MARKED_FOR_DELETE: "The service has been marked for
  // deletion." Reading it goes on until it is gone.
  if (found == w.ServiceManager.Services.end() ||
      (found->second.MarkedForDelete && (right & ServiceChangeConfig) != 0))
    return Fail<TServiceRecord*>(ErrorServiceMarkedForDelete);
  return &found->second;
}

}  // namespace Sim

Os::TServiceHandle Os::OpenSCManager(std::uint32_t access) {
  using namespace Win;
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::OpenSCManager, {}, access)) return {};
  const bool elevated = w->Process.Elevated;
  // OpenSCManager, dwDesiredAccess: "The SC_MANAGER_CONNECT access right is implicitly
  // specified by calling this function."
  const std::uint32_t granted =
      Sim::MappedAccess(access, Sim::ManagerRights, elevated) | ScManagerConnect;
  if (!Sim::Grants(Sim::ManagerRights, granted, elevated)) return Sim::NoHandle(ErrorAccessDenied);
  return Sim::NewServiceHandle(*w, {}, granted);
}

Os::TServiceHandle Os::CreateService(const TServiceHandle& manager, const TServiceConfig& config) {
  using namespace Win;
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::CreateService, config.Name)) return {};
  const Sim::TServiceHandleEntry* entry = Sim::EntryOf(*w, manager, false);
  if (entry == nullptr) return {};
  // CreateService, hSCManager: "This handle is returned by the OpenSCManager function and
  // must have the SC_MANAGER_CREATE_SERVICE access right."
  if ((entry->Granted & ScManagerCreateService) == 0) return Sim::NoHandle(ErrorAccessDenied);
  const auto [found, added] =
      w->ServiceManager.Services.try_emplace(Sim::Upper(config.Name), Sim::TServiceRecord{config});
  // CreateService, ERROR_SERVICE_MARKED_FOR_DELETE: "The specified service already exists in
  // this database and has been marked for deletion."
  if (!added)
    return Sim::NoHandle(found->second.MarkedForDelete ? ErrorServiceMarkedForDelete
                                                       : ErrorServiceExists);
  const std::uint32_t granted =
      Sim::MappedAccess(config.DesiredAccess, Sim::ServiceRights, w->Process.Elevated);
  return Sim::NewServiceHandle(*w, config.Name, granted);
}

Os::TServiceHandle Os::OpenService(const TServiceHandle& manager, const std::string& name,
                                   std::uint32_t access) {
  using namespace Win;
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::OpenService, name, access)) return {};
  // Any handle to the manager will do: each holds SC_MANAGER_CONNECT (OpenSCManager above).
  if (Sim::EntryOf(*w, manager, false) == nullptr) return {};
  if (w->ServiceManager.Services.count(Sim::Upper(name)) == 0)
    return Sim::NoHandle(ErrorServiceDoesNotExist);
  const bool elevated = w->Process.Elevated;
  const std::uint32_t granted = Sim::MappedAccess(access, Sim::ServiceRights, elevated);
  if (!Sim::Grants(Sim::ServiceRights, granted, elevated)) return Sim::NoHandle(ErrorAccessDenied);
  return Sim::NewServiceHandle(*w, name, granted);
}

bool Os::DeleteService(const TServiceHandle& service) {
  using namespace Win;
  Sim::TLockedWorld w;
  // DeleteService, hService: "This handle is returned by the OpenService or CreateService
  // function, and it must have the DELETE access right." ERROR_ACCESS_DENIED: "The handle
  // does not have the DELETE access right."
  Sim::TServiceRecord* record = Sim::RecordFor(*w, Sim::TCall::DeleteService, service, Delete);
  if (record == nullptr) return false;
  // Only marked: the service stays, and can be opened, until its last handle is closed.
  if (record->MarkedForDelete) return Sim::Fail(ErrorServiceMarkedForDelete);
  record->MarkedForDelete = true;
  // The mark Windows' service manager leaves in the service's key until the key goes, so that
  // a restart of Windows finishes the deletion: DeleteFlag 1. No Microsoft page names the
  // value; it is what the service manager is seen to write (and what /status reads).
  Sim::CreatePath(*w, Sim::TView::Bits64,
                  Sim::ServiceKeyPath(record->Config.Name))["DELETEFLAG"] = {"DeleteFlag",
                                                                             Sim::Dword(1)};
  return true;
}

bool Os::QueryServiceStatus(const TServiceHandle& service, TServiceStatus& status) {
  Sim::TLockedWorld w;
  const Sim::TServiceRecord* record =
      Sim::RecordFor(*w, Sim::TCall::QueryServiceStatus, service, Win::ServiceQueryStatus);
  if (record == nullptr) return false;
  status = {.ServiceType = record->Config.ServiceType,
            .CurrentState = record->State,
            .Win32ExitCode = record->Win32ExitCode,
            .ServiceSpecificExitCode = record->ServiceSpecificExitCode,
            .ProcessId = record->ProcessId};
  return true;
}

bool Os::QueryServiceConfig(const TServiceHandle& service, TServiceConfig& config) {
  Sim::TLockedWorld w;
  const Sim::TServiceRecord* record =
      Sim::RecordFor(*w, Sim::TCall::QueryServiceConfig, service, Win::ServiceQueryConfig);
  if (record == nullptr) return false;
  // Everything but what the call does not give back: the access asked for and the password.
  config = record->Config;
  config.DesiredAccess = 0;
  config.Password.clear();
  return true;
}

bool Os::SetServiceDescription(const TServiceHandle& service, const std::string& description) {
  Sim::TLockedWorld w;
  Sim::TServiceRecord* record =
      Sim::RecordFor(*w, Sim::TCall::ChangeServiceConfig2, service, Win::ServiceChangeConfig);
  if (record == nullptr) return false;
  record->Description = description;
  return true;
}

// Microsoft, "ChangeServiceConfigW function", hService: "The handle must have the
// SERVICE_CHANGE_CONFIG access right"; dwStartType: SERVICE_BOOT_START and
// SERVICE_SYSTEM_START are "A device driver started by ..." ("This value is valid only for
// driver services"), and an unknown one is ERROR_INVALID_PARAMETER ("A parameter that was
// specified is invalid"); ERROR_SERVICE_MARKED_FOR_DELETE: "The service has been marked for
// deletion."
bool Os::SetServiceStartType(const TServiceHandle& service, std::uint32_t startType) {
  using namespace Win;
  Sim::TLockedWorld w;
  Sim::TServiceRecord* record =
      Sim::RecordFor(*w, Sim::TCall::ChangeServiceConfig, service, ServiceChangeConfig, startType);
  if (record == nullptr) return false;
  if (startType == ServiceNoChange) return true;
  const bool driver =
      (record->Config.ServiceType & (ServiceKernelDriver | ServiceFileSystemDriver)) != 0;
  if (startType > ServiceDisabled || (!driver && startType <= ServiceSystemStart))
    return Sim::Fail(ErrorInvalidParameter);
  record->Config.StartType = startType;
  return true;
}

void Os::TServiceHandleTraits::Close(Handle h) noexcept {
  Sim::TLockedWorld w(Sim::Releasing);
  Sim::Record(*w, Sim::TCall::CloseServiceHandle, {});
  const auto it = w->ServiceManager.Handles.find(h);
  if (it == w->ServiceManager.Handles.end()) return;
  const std::string service = it->second.Service;
  w->ServiceManager.Handles.erase(it);
  Sim::RemoveIfUnused(*w, service);
}
