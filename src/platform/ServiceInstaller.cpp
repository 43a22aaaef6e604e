#include "platform/ServiceInstaller.h"

#include "platform/EventSources.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

namespace {

void LogWarning(TEventLogger& log, const std::string& text) {
  log.LogMessage(text, Win::EventlogWarningType);
}

}  // namespace

void InstallService(const Os::TServiceHandle& manager, const TService& service,
                    const std::vector<std::string>& eventSources, TEventLogger& log) {
  Os::TServiceConfig config;
  config.Name = service.Name;
  config.DisplayName = service.DisplayName;
  config.DesiredAccess = Win::ServiceAllAccess;
  config.ServiceType = service.ServiceType;
  config.StartType = service.StartType;
  config.ErrorControl = service.ErrorSeverity;
  // Quoted, so that a folder name with blanks cannot be read as another program.
  config.BinaryPathName = "\"" + Os::GetModuleFileName() + "\"";
  config.LoadOrderGroup = service.LoadGroup;
  config.Dependencies = service.Dependencies;
  if (!service.ServiceStartName.empty()) config.Account = service.ServiceStartName;
  config.Password = service.Password;
  const Os::TServiceHandle created = Os::CreateService(manager, config);
  if (!created) RaiseLastOSError();
  if (!service.Description.empty() && !Os::SetServiceDescription(created, service.Description))
    LogWarning(log, "The service description could not be set: " + OSErrorText(Os::LastError()));
  const std::string messageFile = Os::GetModuleFileName();
  for (const std::string& source : eventSources) {
    try {
      InstallEventSource(source, messageFile);
    } catch (const EOSError& e) {
      LogWarning(log,
                 FormatText("Event source \"%s\" could not be registered: %s", {source, e.what()}));
    }
  }
}

void UninstallService(const Os::TServiceHandle& manager, const TService& service,
                      const std::vector<std::string>& eventSources, TEventLogger& log) {
  const Os::TServiceHandle opened = Os::OpenService(manager, service.Name, Win::ServiceAllAccess);
  if (!opened) RaiseLastOSError();
  if (!Os::DeleteService(opened)) RaiseLastOSError();
  // Only once the service is gone: while it stays registered, its entries keep their texts.
  for (const std::string& source : eventSources) {
    try {
      UninstallEventSource(source);
    } catch (const EOSError& e) {
      LogWarning(log,
                 FormatText("Event source \"%s\" could not be removed: %s", {source, e.what()}));
    }
  }
}
