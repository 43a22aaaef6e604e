// The simulated service control manager's required privileges and failure actions, with
// the rights Windows asks of the handle for each.
#include "backends/sim/SimWorld.h"

bool Os::SetServiceRequiredPrivileges(const TServiceHandle& service,
                                      const std::vector<std::string>& privileges) {
  Sim::TLockedWorld w;
  Sim::TServiceRecord* record =
      Sim::RecordFor(*w, Sim::TCall::SetRequiredPrivileges, service, Win::ServiceChangeConfig,
                     static_cast<std::uint32_t>(privileges.size()));
  if (record == nullptr) return false;
  record->RequiredPrivileges = privileges;
  return true;
}

bool Os::SetServiceFailureActions(const TServiceHandle& service, const TFailureActions& actions) {
  using namespace Win;
  // SERVICE_FAILURE_ACTIONS, lpsaActions: "If this value is SC_ACTION_RESTART ... hService
  // must have the SERVICE_START access right."
  std::uint32_t rights = ServiceChangeConfig;
  for (const TFailureAction& action : actions.Actions)
    if (action.Type == ScActionRestart) rights |= ServiceStart;
  Sim::TLockedWorld w;
  Sim::TServiceRecord* record = Sim::RecordFor(*w, Sim::TCall::SetFailureActions, service, rights,
                                               static_cast<std::uint32_t>(actions.Actions.size()));
  if (record == nullptr) return false;
  record->FailureActions = actions;
  return true;
}
