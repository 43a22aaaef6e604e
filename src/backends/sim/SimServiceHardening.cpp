// The simulated service control manager's required privileges and failure actions, with
// the rights Windows asks of the handle for each.
#include "backends/sim/SimWorld.h"

namespace {

using namespace Sim::Number;

// The service's record, once the handle has shown every right in `rights`; null with the
// last error set, as ChangeServiceConfig2 fails.
Sim::TServiceRecord* Changeable(Sim::TWorld& w, const Os::TServiceHandle& service, Sim::TCall call,
                                std::uint32_t count, std::uint32_t rights) {
  if (Sim::RecordAndTakeFailure(w, call, Sim::NameOf(w, service), count)) return nullptr;
  return Sim::RecordOf(w, service, rights);
}

}  // namespace

bool Os::SetServiceRequiredPrivileges(const TServiceHandle& service,
                                      const std::vector<std::string>& privileges) {
  Sim::TLockedWorld w;
  Sim::TServiceRecord* record =
      Changeable(*w, service, Sim::TCall::SetRequiredPrivileges,
                 static_cast<std::uint32_t>(privileges.size()), ServiceChangeConfig);
  if (record == nullptr) return false;
  record->RequiredPrivileges = privileges;
  return true;
}

bool Os::SetServiceFailureActions(const TServiceHandle& service, const TFailureActions& actions) {
  // SERVICE_FAILURE_ACTIONS, lpsaActions: "If this value is SC_ACTION_RESTART ... hService
  // must have the SERVICE_START access right."
  std::uint32_t rights = ServiceChangeConfig;
  for (const TFailureAction& action : actions.Actions)
    if (action.Type == ScActionRestart) rights |= ServiceStart;
  Sim::TLockedWorld w;
  Sim::TServiceRecord* record =
      Changeable(*w, service, Sim::TCall::SetFailureActions,
                 static_cast<std::uint32_t>(actions.Actions.size()), rights);
  if (record == nullptr) return false;
  record->FailureActions = actions;
  return true;
}
