// The parts that the several-clients scenario gives to processes of its own: each waits
// for one shared start signal, so that their requests reach the service control manager
// at the same moment, from different processes.
#pragma once

#include <string>

#include "StormOptions.h"

namespace storm {

// A child's exit code: for "start" and "stop" the error code of its StartService or its
// stop (0 on success),
// for "controls" 0 when every answer was one that the state allowed, else 1.
int RunRole(const TOptions& options);

// The start signal (a manual-reset event) and the semaphore each child releases once it
// waits for it, both named after the gun.
std::wstring GunEventName(const std::wstring& gun);
std::wstring ReadySemaphoreName(const std::wstring& gun);

}  // namespace storm
