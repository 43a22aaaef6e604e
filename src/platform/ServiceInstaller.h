// Registration and removal of one service with the service control manager.
#pragma once

#include "platform/Service.h"

// Both raise EOSError when the service control manager refuses.
void InstallService(const Os::TServiceHandle& manager, const TService& service);
void UninstallService(const Os::TServiceHandle& manager, const TService& service);
