// The failure actions in the form ChangeServiceConfig2W takes them, kept apart from
// <windows.h> so that the native tests reach the one conversion the Win32 backend makes:
// the service manager reads the structure back to nobody under Wine (Os.h has no call that
// reads it), so a wrong unit here would show only on Windows, after a failure.
//
// TNative is SERVICE_FAILURE_ACTIONSW and TAction SC_ACTION, or stand-ins with their field
// names; storage holds the actions that native points to, and must outlive its use.
#pragma once

#include <vector>

#include "os/Os.h"

namespace Os::Backend {

template <class TNative, class TAction>
void FillNativeFailureActions(const TFailureActions& actions, std::vector<TAction>& storage,
                              TNative& native) {
  storage.clear();
  // SC_ACTION, Delay: "The time to wait before performing the specified action, in
  // milliseconds."
  for (const TFailureAction& action : actions.Actions)
    storage.push_back({static_cast<decltype(TAction::Type)>(action.Type), action.DelayMs});
  // SERVICE_FAILURE_ACTIONSW, dwResetPeriod: "The time after which to reset the failure
  // count to zero if there are no failures, in seconds."
  native.dwResetPeriod = actions.ResetPeriodSeconds;
  // "If this value is NULL, the reboot message is unchanged", and likewise the command: a
  // new service has neither.
  native.lpRebootMsg = nullptr;
  native.lpCommand = nullptr;
  native.cActions = static_cast<decltype(native.cActions)>(storage.size());
  native.lpsaActions = storage.data();
}

}  // namespace Os::Backend
