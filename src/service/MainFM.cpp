#include "service/MainFM.h"

#include <string>

#include "activehours/uServiceImpl.h"
#include "constants/EventIds.h"
#include "constants/ServiceName.h"
#include "constants/StopCodes.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/ServiceThread.h"
#include "service/OtherWriterEvents.h"
#include "service/PolicyEvents.h"

TQuiventhalmorService* ServiceInstance = nullptr;

namespace {

// The stop after an error tells its cause to the service control manager, and through it
// to Event Viewer (event 7024), monitoring tools and /status; constants/StopCodes.h.
std::uint32_t StopCodeOf(const std::exception& e) {
  if (dynamic_cast<const ERegistryException*>(&e) != nullptr) return StopCodes::StoredValue;
  if (dynamic_cast<const EAssertionFailed*>(&e) != nullptr) return StopCodes::WindowCheck;
  return StopCodes::OtherError;
}

// The one thing the program promises is that the present hour lies inside the stored
// window, and the window starts at the hour of the last update: a clock set back across
// the hour, by however little, leaves the present before that start until the next
// update. So a clock that reads earlier than the last update updates in this pass; going
// forward, the hour it writes stays inside the window for twelve hours, and once a
// minute is enough. A clock slewed back by a few milliseconds still reads later than the
// last update, a whole wait ago, and costs nothing; each larger set-back costs one update.
bool UpdateDue(TDateTime now, TDateTime lastUpdate) {
  const std::int64_t sinceLast = MilliSecondsBetween(now, lastUpdate);
  return sinceLast < 0 || sinceLast > TQuiventhalmorService::UpdatePeriod;
}

}  // namespace

void ServiceController(std::uint32_t code) { ServiceInstance->Controller(code); }

TQuiventhalmorService::TQuiventhalmorService() {
  Name = QuivServiceName;
  DisplayName = QuivServiceName;
  UnsafeLocationCode = StopCodes::UnsafeLocation;
  Description =
      "Keeps Windows Update from restarting this computer on its own by moving the active "
      "hours along with the clock.";
  // Registered under LocalSystem: it may write the settings key and the event log.
  ServiceStartName.clear();
  // Writing one key under HKLM and the event log take no privilege. Microsoft,
  // SERVICE_REQUIRED_PRIVILEGES_INFOW, Remarks: "If you specify privileges for a service,
  // the SCM will remove the privileges that are not required from the process token when
  // the process starts." It keeps SeChangeNotifyPrivilege anyway ("never removed from a
  // process token"); named here, the list says in full what the service holds.
  RequiredPrivileges = {"SeChangeNotifyPrivilege"};
  // Back after a crash, or after the exit with 1 when the settings key can be neither
  // opened nor created: a minute later, three times, the count starting anew after a day
  // without a failure. The stop after an error reports its own code (ServiceExecute) and
  // stays a stop: a restart would stop again on the same value. The failure-actions flag
  // is left unset for that; Microsoft, SERVICE_FAILURE_ACTIONS_FLAG: "If this member is
  // FALSE and the service has configured failure actions, the failure actions are queued
  // only if the service terminates without reporting a status of SERVICE_STOPPED."
  FailureActions.ResetPeriodSeconds = 24 * 60 * 60;
  FailureActions.Actions.assign(3, {Win::ScActionRestart, 60 * 1000});
  OnExecute = [this](TService& sender) { ServiceExecute(sender); };
}

Os::TControlHandler TQuiventhalmorService::GetServiceController() const {
  return &ServiceController;
}

void TQuiventhalmorService::ServiceExecute(TService&) {
  // "occured" is kept exactly as it is, misspelt: logs and event filters match the entry.
  static const std::string EntryPrefix = "An unexpected error occured, stopping service. ";
  try {
    TDateTime lastUpdate = 0.0;
    // A run starts with no verdict on record: a restart under a policy warns again.
    TPolicyEvents policies;
    TOtherWriterEvents otherWriters;
    while (!StopRequested()) {
      if (UpdateDue(Now(), lastUpdate)) {
        const TActiveHoursUpdate update = TQuiventhalmorServiceImpl::UpdateActiveHours();
        lastUpdate = Now();
        otherWriters.AfterUpdate(*this, update);
        policies.AfterUpdate(*this);
      }
      Os::Sleep(PollInterval);
      ServiceThread()->HandlePendingRequests(false);
    }
  } catch (const std::exception& e) {
    ErrCode = StopCodeOf(e);
    WriteEventLog(EntryPrefix + e.what(), Win::EventlogErrorType, 0, EventIds::UpdateError);
  } catch (...) {
    ErrCode = StopCodes::OtherError;
    WriteEventLog(EntryPrefix, Win::EventlogErrorType, 0, EventIds::UpdateError);
  }
}
