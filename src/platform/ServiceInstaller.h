// Registration and removal of one service with the service control manager, with the
// event sources its entries are written under.
#pragma once

#include <string>
#include <vector>

#include "platform/EventLogger.h"
#include "platform/Service.h"

// Both raise EOSError when the service control manager refuses the service itself.
//
// What comes after that step (the description, each event source) is done as far as it
// goes: a part that fails is told to `log` and fails nothing. The service runs without
// them, and an error would leave a registered service behind for the next /install to
// stumble on, or an unregistered one whose entries still need their texts.
void InstallService(const Os::TServiceHandle& manager, const TService& service,
                    const std::vector<std::string>& eventSources, TEventLogger& log);
void UninstallService(const Os::TServiceHandle& manager, const TService& service,
                      const std::vector<std::string>& eventSources, TEventLogger& log);
