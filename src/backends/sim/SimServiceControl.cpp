// The service control manager's calls of the boundary, checked as Windows checks them:
// the kind of handle, the rights it holds, and what a standard user may open.
#include "backends/sim/SimAccessRights.h"
#include "backends/sim/SimWorld.h"

namespace Sim {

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

namespace {

// DeleteService, Remarks: "The database entry is not removed until all open handles to the
// service have been closed by calls to the CloseServiceHandle function, and the service is
// not running."
void RemoveIfUnused(TWorld& w, const std::string& name) {
  const auto found = w.ServiceManager.Services.find(Upper(name));
  if (found == w.ServiceManager.Services.end() || !found->second.MarkedForDelete ||
      found->second.State != Number::ServiceStopped)
    return;
  for (const auto& [handle, entry] : w.ServiceManager.Handles)
    if (Upper(entry.Service) == found->first) return;
  w.ServiceManager.Services.erase(found);
}

}  // namespace

void SetServiceState(const std::string& name, std::uint32_t state) {
  TLockedWorld w;
  w->ServiceManager.Services.at(Upper(name)).State = state;
  RemoveIfUnused(*w, name);
}

void SetServiceExitCodes(const std::string& name, std::uint32_t win32, std::uint32_t specific) {
  TLockedWorld w;
  TServiceRecord& record = w->ServiceManager.Services.at(Upper(name));
  record.Win32ExitCode = win32;
  record.ServiceSpecificExitCode = specific;
}

namespace {

using namespace Number;

// Fails the call with code as its last error: the false it returns.
bool Fail(std::uint32_t code) {
  SetLastError(code);
  return false;
}

// Fails the call with code as its last error: the null handle it returns.
Os::TServiceHandle NoHandle(std::uint32_t code) {
  SetLastError(code);
  return {};
}

// The entry of a handle to the manager, or null with the last error set.
const TServiceHandleEntry* ManagerOf(TWorld& w, const Os::TServiceHandle& manager) {
  const auto it = w.ServiceManager.Handles.find(manager.Get());
  if (it == w.ServiceManager.Handles.end() || !it->second.Service.empty()) {
    Fail(ErrorInvalidHandle);
    return nullptr;
  }
  return &it->second;
}

// The entry of a handle to a service, or null with the last error set.
const TServiceHandleEntry* ServiceOf(TWorld& w, const Os::TServiceHandle& service) {
  const auto it = w.ServiceManager.Handles.find(service.Get());
  if (it == w.ServiceManager.Handles.end() || it->second.Service.empty()) {
    Fail(ErrorInvalidHandle);
    return nullptr;
  }
  return &it->second;
}

Os::TServiceHandle NewServiceHandle(TWorld& w, const std::string& service, std::uint32_t granted) {
  const Os::Handle handle = NewHandle(w);
  w.ServiceManager.Handles[handle] = {service, granted};
  return Os::TServiceHandle(handle);
}

}  // namespace

std::string NameOf(TWorld& w, const Os::TServiceHandle& service) {
  const auto it = w.ServiceManager.Handles.find(service.Get());
  return it == w.ServiceManager.Handles.end() ? std::string() : it->second.Service;
}

// The record behind a service handle that holds right, with the last error set when there
// is none to use.
TServiceRecord* RecordOf(TWorld& w, const Os::TServiceHandle& service, std::uint32_t right) {
  const TServiceHandleEntry* entry = ServiceOf(w, service);
  if (entry == nullptr) return nullptr;
  if ((entry->Granted & right) != right) {
    Fail(ErrorAccessDenied);
    return nullptr;
  }
  const auto found = w.ServiceManager.Services.find(Upper(entry->Service));
  // ChangeServiceConfig2, ERROR_SERVICE_MARKED_FOR_DELETE: "The service has been marked for
  // deletion." Reading it goes on until it is gone.
  if (found == w.ServiceManager.Services.end() ||
      (found->second.MarkedForDelete && (right & ServiceChangeConfig) != 0)) {
    Fail(ErrorServiceMarkedForDelete);
    return nullptr;
  }
  return &found->second;
}

}  // namespace Sim

Os::TServiceHandle Os::OpenSCManager(std::uint32_t access) {
  using namespace Sim::Number;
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
  using namespace Sim::Number;
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::CreateService, config.Name)) return {};
  const Sim::TServiceHandleEntry* entry = Sim::ManagerOf(*w, manager);
  if (entry == nullptr) return {};
  // CreateService, hSCManager: "This handle is returned by the OpenSCManager function and
  // must have the SC_MANAGER_CREATE_SERVICE access right."
  if ((entry->Granted & ScManagerCreateService) == 0) return Sim::NoHandle(ErrorAccessDenied);
  auto& services = w->ServiceManager.Services;
  // CreateService, ERROR_SERVICE_MARKED_FOR_DELETE: "The specified service already exists in
  // this database and has been marked for deletion."
  if (const auto found = services.find(Sim::Upper(config.Name)); found != services.end())
    return Sim::NoHandle(found->second.MarkedForDelete ? ErrorServiceMarkedForDelete
                                                       : ErrorServiceExists);
  services[Sim::Upper(config.Name)] = {config};
  const std::uint32_t granted =
      Sim::MappedAccess(config.DesiredAccess, Sim::ServiceRights, w->Process.Elevated);
  return Sim::NewServiceHandle(*w, config.Name, granted);
}

Os::TServiceHandle Os::OpenService(const TServiceHandle& manager, const std::string& name,
                                   std::uint32_t access) {
  using namespace Sim::Number;
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::OpenService, name, access)) return {};
  // Any handle to the manager will do: each holds SC_MANAGER_CONNECT (OpenSCManager above).
  if (Sim::ManagerOf(*w, manager) == nullptr) return {};
  if (w->ServiceManager.Services.count(Sim::Upper(name)) == 0)
    return Sim::NoHandle(ErrorServiceDoesNotExist);
  const bool elevated = w->Process.Elevated;
  const std::uint32_t granted = Sim::MappedAccess(access, Sim::ServiceRights, elevated);
  if (!Sim::Grants(Sim::ServiceRights, granted, elevated)) return Sim::NoHandle(ErrorAccessDenied);
  return Sim::NewServiceHandle(*w, name, granted);
}

bool Os::DeleteService(const TServiceHandle& service) {
  using namespace Sim::Number;
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::DeleteService, Sim::NameOf(*w, service)))
    return false;
  const Sim::TServiceHandleEntry* entry = Sim::ServiceOf(*w, service);
  if (entry == nullptr) return false;
  // DeleteService, hService: "This handle is returned by the OpenService or CreateService
  // function, and it must have the DELETE access right." ERROR_ACCESS_DENIED: "The handle
  // does not have the DELETE access right."
  if ((entry->Granted & Delete) == 0) return Sim::Fail(ErrorAccessDenied);
  // Only marked: the service stays, and can be opened, until its last handle is closed.
  const auto found = w->ServiceManager.Services.find(Sim::Upper(entry->Service));
  if (found == w->ServiceManager.Services.end() || found->second.MarkedForDelete)
    return Sim::Fail(ErrorServiceMarkedForDelete);
  found->second.MarkedForDelete = true;
  return true;
}

bool Os::QueryServiceStatus(const TServiceHandle& service, TServiceStatus& status) {
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::QueryServiceStatus, {})) return false;
  const Sim::TServiceRecord* record = Sim::RecordOf(*w, service, Sim::Number::ServiceQueryStatus);
  if (record == nullptr) return false;
  status = {};
  status.ServiceType = record->Config.ServiceType;
  status.CurrentState = record->State;
  status.Win32ExitCode = record->Win32ExitCode;
  status.ServiceSpecificExitCode = record->ServiceSpecificExitCode;
  return true;
}

bool Os::QueryServiceConfig(const TServiceHandle& service, TServiceConfig& config) {
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::QueryServiceConfig, {})) return false;
  const Sim::TServiceRecord* record = Sim::RecordOf(*w, service, Sim::Number::ServiceQueryConfig);
  if (record == nullptr) return false;
  // Everything but what the call does not give back: the access asked for and the password.
  config = record->Config;
  config.DesiredAccess = 0;
  config.Password.clear();
  return true;
}

bool Os::SetServiceDescription(const TServiceHandle& service, const std::string& description) {
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::ChangeServiceConfig2, Sim::NameOf(*w, service)))
    return false;
  Sim::TServiceRecord* record = Sim::RecordOf(*w, service, Sim::Number::ServiceChangeConfig);
  if (record == nullptr) return false;
  record->Description = description;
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
