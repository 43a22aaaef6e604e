#include "platform/ServiceInstaller.h"

#include "platform/EventSources.h"
#include "platform/Exceptions.h"
#include "platform/ProgramLocation.h"
#include "platform/SysUtils.h"

namespace {

void LogWarning(TEventLogger& log, const std::string& text) {
  log.LogMessage(text, Win::EventlogWarningType);
}

std::string Named(const std::string& file) { return file.empty() ? "no message file" : file; }

// Returns the path to register: where every link on exePath leads, the path that was
// checked. A LocalSystem service runs whatever lies at its path, so whoever can change that
// file or what is beside it, or rename a folder on the way to it, runs code as LocalSystem.
// The installing account is not trusted for it: its unelevated processes carry its SID too.
std::string CheckedProgramPath(const std::string& exePath) {
  const TProgramLocation location = CheckProgramLocation(exePath);
  if (location.Problem) throw EUnsafeLocation(GermanReason(*location.Problem));
  return location.FinalPath;
}

// The settings beyond the service's entry. A Windows that cannot take one (Wine answers
// 124, ERROR_INVALID_LEVEL, for required privileges) still runs the service, as it runs
// one without a description: each refusal is a warning entry, and fails nothing.
void ConfigureService(const Os::TServiceHandle& created, const TService& service,
                      TEventLogger& log) {
  if (!service.Description.empty() && !Os::SetServiceDescription(created, service.Description))
    LogWarning(log, "The service description could not be set: " + OSErrorText(Os::LastError()));
  if (!service.RequiredPrivileges.empty() &&
      !Os::SetServiceRequiredPrivileges(created, service.RequiredPrivileges))
    LogWarning(log,
               "The service's required privileges could not be set, so it keeps every privilege "
               "of its account: " +
                   OSErrorText(Os::LastError()));
  if (!service.FailureActions.Actions.empty() &&
      !Os::SetServiceFailureActions(created, service.FailureActions))
    LogWarning(log,
               "The service's failure actions could not be set, so it is not restarted after a "
               "crash: " +
                   OSErrorText(Os::LastError()));
}

// Removes the sources that name messageFile; each other one is left and said so.
void RemoveEventSources(const std::vector<std::string>& eventSources,
                        const std::string& messageFile, TEventLogger& log) {
  for (const std::string& source : eventSources) {
    try {
      if (const auto foreign = UninstallEventSource(source, messageFile))
        LogWarning(log, FormatText("Event source \"%s\" was left in place: it names %s",
                                   {source, Named(*foreign)}));
    } catch (const EOSError& e) {
      LogWarning(log,
                 FormatText("Event source \"%s\" could not be removed: %s", {source, e.what()}));
    }
  }
}

}  // namespace

void InstallService(const Os::TServiceHandle& manager, const TService& service,
                    const std::vector<std::string>& eventSources, TEventLogger& log) {
  const std::string exePath = CheckedProgramPath(Os::GetModuleFileName());
  Os::TServiceConfig config;
  config.Name = service.Name;
  config.DisplayName = service.DisplayName;
  config.DesiredAccess = Win::ServiceAllAccess;
  config.ServiceType = service.ServiceType;
  config.StartType = service.StartType;
  config.ErrorControl = service.ErrorSeverity;
  // Quoted, so that a folder name with blanks cannot be read as another program.
  config.BinaryPathName = "\"" + exePath + "\"";
  config.LoadOrderGroup = service.LoadGroup;
  config.Dependencies = service.Dependencies;
  if (!service.ServiceStartName.empty()) config.Account = service.ServiceStartName;
  config.Password = service.Password;
  const Os::TServiceHandle created = Os::CreateService(manager, config);
  if (!created) RaiseLastOSError();
  ConfigureService(created, service, log);
  for (const std::string& source : eventSources) {
    try {
      if (const auto foreign = InstallEventSource(source, exePath))
        LogWarning(log, FormatText("Event source \"%s\" belongs to another program and was left "
                                   "as it is: it names %s",
                                   {source, Named(*foreign)}));
    } catch (const EOSError& e) {
      LogWarning(log,
                 FormatText("Event source \"%s\" could not be registered: %s", {source, e.what()}));
    }
  }
}

void UninstallService(const Os::TServiceHandle& manager, const TService& service,
                      const std::vector<std::string>& eventSources, TEventLogger& log) {
  // The sources name the path /install registered, where the links on this one lead.
  const std::string exePath = FinalProgramPath(Os::GetModuleFileName());
  const Os::TServiceHandle opened = Os::OpenService(manager, service.Name, Win::ServiceAllAccess);
  if (!opened) {
    const std::uint32_t code = Os::LastError();
    // Sources that outlived a service removed while it ran go now; the removal of a
    // service that is not there still fails, as it always has.
    if (code == Win::ErrorServiceDoesNotExist) RemoveEventSources(eventSources, exePath, log);
    RaiseLastOSError(code);
  }
  // A running service is only marked for deletion and goes once it stops: its sources stay,
  // so that the entries it still writes keep their texts.
  Os::TServiceStatus status;
  const bool stopped =
      Os::QueryServiceStatus(opened, status) && status.CurrentState == Win::ServiceStopped;
  if (!Os::DeleteService(opened)) RaiseLastOSError();
  if (!stopped) {
    LogWarning(log,
               "The service is still running and goes once it stops; its event sources stay so "
               "that its entries keep their texts, and the next /uninstall removes them");
    return;
  }
  // Only once the service is gone: while it stays registered, its entries keep their texts.
  RemoveEventSources(eventSources, exePath, log);
}
