// The service control manager's calls of the boundary, checked as Windows checks them:
// the kind of handle, the rights it holds, and what a standard user may open.
#include "platform/sim/SimAccessRights.h"
#include "platform/sim/SimWorld.h"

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

void SetServiceState(const std::string& name, std::uint32_t state) {
  TLockedWorld()->ServiceManager.Services.at(Upper(name)).State = state;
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
  if (found == w.ServiceManager.Services.end()) {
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
  if (services.count(Sim::Upper(config.Name)) != 0) return Sim::NoHandle(ErrorServiceExists);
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
  if (w->ServiceManager.Services.erase(Sim::Upper(entry->Service)) == 0)
    return Sim::Fail(ErrorServiceMarkedForDelete);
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
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::CloseServiceHandle, {});
  w->ServiceManager.Handles.erase(h);
}
