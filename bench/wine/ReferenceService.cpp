// The floor that Quiventhalmor's cost is measured against: a real service in a process
// of its own doing only the work that keeping the active hours in line cannot do without.
// Per pass one clock reading, a 100 ms alertable sleep and one look at the message queue;
// once a minute the registry calls of an update whose hour has not changed (open, two
// existence queries, two 4-byte reads, close). No framework, no threads of its own, no event
// log. The sleep is alertable as the service's is: a service that follows a clock set back
// needs a pause that the wall clock does not time, and under Wine only the alertable one is
// timed by the wineserver's monotonic clock.
//
// Registered by the cost benchmark as QuiventhalmorFloor; it writes nothing.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace {

constexpr const wchar_t* ServiceName = L"QuiventhalmorFloor";
constexpr const wchar_t* SettingsKey = L"SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings";
constexpr std::int64_t UpdatePeriodMs = 60000;
constexpr DWORD PollIntervalMs = 100;
// The stop, as the worker's message queue carries it.
constexpr UINT StopMessage = WM_APP;

struct TKeyClose {
  void operator()(HKEY h) const noexcept { RegCloseKey(h); }
};
using TKey = std::unique_ptr<std::remove_pointer_t<HKEY>, TKeyClose>;

// Needs no closing; set before the dispatcher can call the handler with anything to do.
SERVICE_STATUS_HANDLE StatusHandle = nullptr;
std::atomic<DWORD> WorkerThread{0};

void Report(DWORD state, DWORD accepted) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = accepted;
  status.dwWaitHint = 5000;
  SetServiceStatus(StatusHandle, &status);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) {
    Report(SERVICE_STOP_PENDING, 0);
    PostThreadMessageW(WorkerThread.load(), StopMessage, 0, 0);
  }
  return NO_ERROR;
}

// Milliseconds of local time, the way the service counts its minute.
std::int64_t LocalMs() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file;
  SystemTimeToFileTime(&now, &file);
  ULARGE_INTEGER ticks;
  ticks.LowPart = file.dwLowDateTime;
  ticks.HighPart = file.dwHighDateTime;
  return static_cast<std::int64_t>(ticks.QuadPart / 10000u);
}

void SteadyUpdate() {
  HKEY raw = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, SettingsKey, 0, nullptr, 0,
                      KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, nullptr, &raw,
                      nullptr) != ERROR_SUCCESS)
    return;
  const TKey key(raw);
  for (const wchar_t* name : {L"ActiveHoursStart", L"ActiveHoursEnd"}) {
    DWORD type = 0;
    DWORD size = 0;
    RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size);
    DWORD value = 0;
    size = sizeof value;
    RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  }
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  StatusHandle = RegisterServiceCtrlHandlerExW(ServiceName, Handler, nullptr);
  if (StatusHandle == nullptr) return;
  MSG message;
  // The queue exists once the thread has looked at it: only then can the stop land.
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  WorkerThread.store(GetCurrentThreadId());
  Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP);
  bool updated = false;
  std::int64_t lastUpdate = 0;
  for (;;) {
    const std::int64_t now = LocalMs();
    if (!updated || now - lastUpdate > UpdatePeriodMs || lastUpdate - now > UpdatePeriodMs) {
      SteadyUpdate();
      lastUpdate = now;
      updated = true;
    }
    SleepEx(PollIntervalMs, TRUE);
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && message.message == StopMessage) break;
  }
  Report(SERVICE_STOPPED, 0);
}

}  // namespace

int wmain() {
  wchar_t name[] = L"QuiventhalmorFloor";
  const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
