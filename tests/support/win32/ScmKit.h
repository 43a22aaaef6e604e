// What the storm client and the cost probe share: owners for the handles they obtain,
// a millisecond clock, the service's status as the service control manager gives it,
// waiting for a state while timing how long each pending state lasts, the active-hours
// values in the 64-bit view, and the processes of the Wine session.
//
// Everything is printed as key=value words on one line, so that a shell script on the
// Linux side can pick a figure with one sed expression.
#pragma once

// The Windows headers, the handle owners, the texts and the state names are every client's.
#include "ClientCommon.h"
// This comes after windows.h, which it needs.
#include <tlhelp32.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "TestNames.h"

namespace kit {

using client::Narrow;
using client::StateName;
using client::THandle;
using client::TKey;
using client::TScHandle;
using client::Widen;

inline constexpr const wchar_t* SettingsKey = TestNames::SettingsKeyW;
inline constexpr const wchar_t* StartName = L"ActiveHoursStart";
inline constexpr const wchar_t* EndName = L"ActiveHoursEnd";
// The wait hint the framework reports when the service gives none.
inline constexpr DWORD DefaultWaitHintMs = 5000;

// Returns milliseconds from an arbitrary origin, finer than the tick count's 10 to 16 ms.
inline double NowMs() {
  static const double perMs = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / perMs;
}

// One line to standard output at once, flushed: the driving script may read it while
// the program still runs, and several clients may write to one file.
inline void Line(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

inline std::string Fixed(double value, int decimals = 1) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  return buffer.data();
}

inline bool IsPending(DWORD state) {
  return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
         state == SERVICE_CONTINUE_PENDING || state == SERVICE_PAUSE_PENDING;
}

// ---- Service control manager -----------------------------------------------------

inline std::optional<SERVICE_STATUS_PROCESS> QueryStatus(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                            sizeof status, &needed))
    return std::nullopt;
  return status;
}

// The longest time each pending state was seen without a break, from the first poll that
// saw it to the first that saw another state. A poll every millisecond or two makes it
// exact to that much.
class TPendingWatch {
 public:
  void See(DWORD state, DWORD waitHint, double atMs) {
    if (state != FState) {
      FState = state;
      FSinceMs = atMs;
    }
    if (waitHint != 0) FWaitHintMs = waitHint;
    if (!IsPending(state)) return;
    double& longest = Longest(state);
    if (atMs - FSinceMs > longest) longest = atMs - FSinceMs;
  }

  // Starts a new observation: the next poll begins a new stretch.
  void Break() { FState = 0; }

  double MaxStart() const { return FMax[0]; }
  double MaxStop() const { return FMax[1]; }
  double MaxPause() const { return FMax[2]; }
  double MaxContinue() const { return FMax[3]; }
  double MaxAny() const {
    double longest = 0;
    for (const double value : FMax) longest = value > longest ? value : longest;
    return longest;
  }
  DWORD WaitHintMs() const { return FWaitHintMs; }
  bool OutlivedWaitHint() const { return MaxAny() > static_cast<double>(FWaitHintMs); }

  std::string Words() const {
    return "start_pending_ms=" + Fixed(FMax[0]) + " stop_pending_ms=" + Fixed(FMax[1]) +
           " pause_pending_ms=" + Fixed(FMax[2]) + " continue_pending_ms=" + Fixed(FMax[3]) +
           " wait_hint_ms=" + std::to_string(FWaitHintMs);
  }

 private:
  double& Longest(DWORD state) {
    switch (state) {
      case SERVICE_START_PENDING:
        return FMax[0];
      case SERVICE_STOP_PENDING:
        return FMax[1];
      case SERVICE_PAUSE_PENDING:
        return FMax[2];
      default:
        return FMax[3];
    }
  }

  DWORD FState = 0;
  double FSinceMs = 0;
  DWORD FWaitHintMs = DefaultWaitHintMs;
  std::array<double, 4> FMax{};
};

struct TWaitResult {
  bool Reached = false;
  SERVICE_STATUS_PROCESS Last{};
  double ElapsedMs = 0;  // from the caller's origin to the first poll that saw the state
  DWORD ProcessId = 0;   // the last non-zero process id seen
};

// Polls until the service is in `wanted` or timeoutMs have passed since originMs.
inline TWaitResult WaitForState(SC_HANDLE service, DWORD wanted, double originMs, double timeoutMs,
                                TPendingWatch& watch) {
  TWaitResult result;
  for (;;) {
    const auto status = QueryStatus(service);
    const double now = NowMs();
    result.ElapsedMs = now - originMs;
    if (status) {
      result.Last = *status;
      if (status->dwProcessId != 0) result.ProcessId = status->dwProcessId;
      watch.See(status->dwCurrentState, status->dwWaitHint, now);
      if (status->dwCurrentState == wanted) {
        result.Reached = true;
        return result;
      }
    }
    if (result.ElapsedMs > timeoutMs) return result;
    Sleep(1);
  }
}

// ---- Registry, 64-bit view --------------------------------------------------------

struct TActiveHours {
  std::optional<DWORD> Start;
  std::optional<DWORD> End;
};

// A value counts only as a whole REG_DWORD; anything else reads as absent.
inline std::optional<DWORD> ReadDword(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  if (type != REG_DWORD || size != sizeof value) return std::nullopt;
  return value;
}

inline TKey OpenSettings(REGSAM view, REGSAM access) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SettingsKey, 0, access | view, &raw) != ERROR_SUCCESS)
    return TKey();
  return TKey(raw);
}

inline TActiveHours ReadActiveHours(REGSAM view = KEY_WOW64_64KEY) {
  TActiveHours hours;
  const TKey key = OpenSettings(view, KEY_QUERY_VALUE);
  if (!key) return hours;
  hours.Start = ReadDword(key.get(), StartName);
  hours.End = ReadDword(key.get(), EndName);
  return hours;
}

// Reads the values between two clock readings and returns whether they are those of the
// present hour; when the hour turns in between, either hour counts.
inline bool ReadActiveHoursRight(TActiveHours& hours) {
  SYSTEMTIME before;
  GetLocalTime(&before);
  hours = ReadActiveHours();
  SYSTEMTIME after;
  GetLocalTime(&after);
  for (const unsigned hour : {unsigned{before.wHour}, unsigned{after.wHour}}) {
    if (hours.Start == DWORD{hour} && hours.End == DWORD{(hour + 12u) % 24u}) return true;
  }
  return false;
}

inline std::string HoursWords(const TActiveHours& hours) {
  SYSTEMTIME local;
  GetLocalTime(&local);
  auto show = [](const std::optional<DWORD>& value) {
    return value ? std::to_string(*value) : std::string("absent");
  };
  return "start=" + show(hours.Start) + " end=" + show(hours.End) +
         " local_hour=" + std::to_string(local.wHour);
}

// ---- Processes of the session -------------------------------------------------------

// Returns how many processes of the session run an image of that file name (case ignored).
inline int CountProcesses(const std::wstring& imageName) {
  const THandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (lstrcmpiW(entry.szExeFile, imageName.c_str()) == 0) ++count;
  }
  return count;
}

// Returns the file name of the service's program, from its registered command line.
inline std::wstring ImageNameOf(SC_HANDLE service) {
  DWORD needed = 0;
  QueryServiceConfigW(service, nullptr, 0, &needed);
  if (needed == 0) return {};
  auto buffer = std::make_unique<BYTE[]>(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.get());
  if (!QueryServiceConfigW(service, config, needed, &needed)) return {};
  std::wstring path = config->lpBinaryPathName;
  if (!path.empty() && path.front() == L'"') {
    const auto close = path.find(L'"', 1);
    path = path.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
  } else {
    path = path.substr(0, path.find(L' '));
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace kit
