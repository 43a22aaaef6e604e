// The service's required privileges and failure actions (ChangeServiceConfig2W). No logic
// here, only the Windows form of the boundary.
#include "backends/win32/Text.h"
#include "backends/win32/Win32Include.h"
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
  std::vector<SC_ACTION> native;
  native.reserve(actions.Actions.size());
  for (const TFailureAction& action : actions.Actions)
    native.push_back({static_cast<SC_ACTION_TYPE>(action.Type), action.DelayMs});
  SERVICE_FAILURE_ACTIONSW info{};
  info.dwResetPeriod = actions.ResetPeriodSeconds;
  // Null leaves the reboot message and the command as they are: a new service has none.
  info.lpRebootMsg = nullptr;
  info.lpCommand = nullptr;
  info.cActions = static_cast<DWORD>(native.size());
  info.lpsaActions = native.data();
  return ChangeServiceConfig2W(static_cast<SC_HANDLE>(service.Get()),
                               SERVICE_CONFIG_FAILURE_ACTIONS, &info) != FALSE;
}

}  // namespace Os
