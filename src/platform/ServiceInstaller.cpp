#include "platform/ServiceInstaller.h"

#include "platform/SysUtils.h"

void InstallService(const Os::TServiceHandle& manager, const TService& service) {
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
}

void UninstallService(const Os::TServiceHandle& manager, const TService& service) {
  const Os::TServiceHandle opened = Os::OpenService(manager, service.Name, Win::ServiceAllAccess);
  if (!opened) RaiseLastOSError();
  if (!Os::DeleteService(opened)) RaiseLastOSError();
}
