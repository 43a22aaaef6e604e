// What the storm's scenario files share: the limits of a run's waits and the small helpers
// for naming controls and error codes. Not for use outside tests/storm.
#pragma once

#include <string>

#include "ScmKit.h"

namespace storm {

// Limits for a hang only: every one is far above what a healthy run takes, and none of
// them is a measure of speed.
inline constexpr double StartTimeoutMs = 20000;
inline constexpr double SettleTimeoutMs = 10000;
inline constexpr double HoursTimeoutMs = 10000;
inline constexpr DWORD ExitTimeoutMs = 10000;
// A state unchanged for this long, three passes of the worker loop, has settled.
inline constexpr double QuietMs = 300;
// How long a lost stop is waited for before the run calls it lost.
inline constexpr double LostStopMs = 3000;

enum TKind : std::size_t { KindStart, KindStop, KindPause, KindContinue };

inline std::string Code(DWORD code) { return std::to_string(code); }

inline const char* ControlName(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      return "stop";
    case SERVICE_CONTROL_PAUSE:
      return "pause";
    case SERVICE_CONTROL_CONTINUE:
      return "continue";
    case SERVICE_CONTROL_INTERROGATE:
      return "interrogate";
    default:
      return "control";
  }
}

inline TKind KindOf(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      return KindStop;
    case SERVICE_CONTROL_PAUSE:
      return KindPause;
    default:
      return KindContinue;
  }
}

// The answers to a control that the service is not ready for yet.
inline bool RefusedWhileStarting(DWORD code) {
  return code == ERROR_SERVICE_CANNOT_ACCEPT_CTRL || code == ERROR_INVALID_SERVICE_CONTROL;
}

inline std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace storm
