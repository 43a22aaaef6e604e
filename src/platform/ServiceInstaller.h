// Registration and removal of one service with the service control manager, with the
// event sources its entries are written under.
#pragma once

#include <string>
#include <vector>

#include "platform/EventLogger.h"
#include "platform/Service.h"

// Both raise EOSError when the service control manager refuses the service itself.
//
// The steps after that one (the description, each event source) go as far as they can: a
// step that fails is reported to `log` and fails nothing else. The service runs without
// them, whereas an error would leave a registered service behind for the next /install to
// stumble on, or an unregistered one whose entries still need their texts.
void InstallService(const Os::TServiceHandle& manager, const TService& service,
                    const std::vector<std::string>& eventSources, TEventLogger& log);
void UninstallService(const Os::TServiceHandle& manager, const TService& service,
                      const std::vector<std::string>& eventSources, TEventLogger& log);
