// The service's required privileges and failure actions (ChangeServiceConfig2W). No logic
// here, only the Windows form of the boundary.
#include "backends/win32/Text.h"
#include "backends/win32/Win32Include.h"
#include "os/NativeFailureActions.h"
#include "os/Os.h"

namespace Os {

bool SetServiceRequiredPrivileges(const TServiceHandle& service,
                                  const std::vector<std::string>& privileges) {
  std::wstring list = Backend::WideList(privileges);
  SERVICE_REQUIRED_PRIVILEGES_INFOW info{list.data()};
  return ChangeServiceConfig2W(static_cast<SC_HANDLE>(service.Get()),
                               SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO, &info) != FALSE;
}

bool SetServiceFailureActions(const TServiceHandle& service, const TFailureActions& actions) {
  std::vector<SC_ACTION> storage;
  SERVICE_FAILURE_ACTIONSW info{};
  Backend::FillNativeFailureActions(actions, storage, info);
  return ChangeServiceConfig2W(static_cast<SC_HANDLE>(service.Get()),
                               SERVICE_CONFIG_FAILURE_ACTIONS, &info) != FALSE;
}

}  // namespace Os
