#include "StormRoles.h"

#include <array>
#include <map>

#include "ScmKit.h"

namespace storm {
namespace {

constexpr DWORD GunTimeoutMs = 60000;

bool AwaitGun(const std::wstring& gun) {
  const kit::THandle ready(
      OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, ReadySemaphoreName(gun).c_str()));
  const kit::THandle shot(OpenEventW(SYNCHRONIZE, FALSE, GunEventName(gun).c_str()));
  if (!ready || !shot) return false;
  ReleaseSemaphore(ready.get(), 1, nullptr);
  return WaitForSingleObject(shot.get(), GunTimeoutMs) == WAIT_OBJECT_0;
}

std::string Prefix(const TOptions& options) {
  return "client=" + std::to_string(options.Index) + " role=" + options.Role;
}

int StartRole(const TOptions& options, SC_HANDLE service) {
  const DWORD code = StartServiceW(service, 0, nullptr) ? ERROR_SUCCESS : GetLastError();
  kit::Line(Prefix(options) + " result=" + std::to_string(code));
  return static_cast<int>(code);
}

int StopRole(const TOptions& options, SC_HANDLE service) {
  SERVICE_STATUS status{};
  const DWORD code =
      ControlService(service, SERVICE_CONTROL_STOP, &status) ? ERROR_SUCCESS : GetLastError();
  kit::Line(Prefix(options) + " result=" + std::to_string(code) +
            " state=" + kit::StateName(status.dwCurrentState));
  return static_cast<int>(code);
}

// Pause, continue and interrogate in turn, each child starting at another one, so that
// at any moment the service gets requests of every kind at once.
int ControlsRole(const TOptions& options, SC_HANDLE service) {
  constexpr std::array<DWORD, 3> Controls = {SERVICE_CONTROL_PAUSE, SERVICE_CONTROL_CONTINUE,
                                             SERVICE_CONTROL_INTERROGATE};
  std::map<DWORD, int> answers;
  for (int i = 0; i < options.Requests; ++i) {
    const DWORD control = Controls[static_cast<std::size_t>(options.Index + i) % Controls.size()];
    SERVICE_STATUS status{};
    const DWORD code = ControlService(service, control, &status) ? ERROR_SUCCESS : GetLastError();
    ++answers[code];
  }
  // Refused while a state is pending is the service control manager's right; any other
  // answer means a request was lost or the service stopped answering.
  int other = 0;
  std::string codes;
  for (const auto& [code, count] : answers) {
    if (code != ERROR_SUCCESS && code != ERROR_SERVICE_CANNOT_ACCEPT_CTRL) other += count;
    codes += (codes.empty() ? "" : ",") + std::to_string(code) + ":" + std::to_string(count);
  }
  kit::Line(Prefix(options) + " sent=" + std::to_string(options.Requests) + " answers=" + codes +
            " unexpected=" + std::to_string(other));
  return other == 0 ? 0 : 1;
}

}  // namespace

std::wstring GunEventName(const std::wstring& gun) { return L"Local\\" + gun + L".shot"; }
std::wstring ReadySemaphoreName(const std::wstring& gun) { return L"Local\\" + gun + L".ready"; }

int RunRole(const TOptions& options) {
  const kit::TScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  const kit::TScHandle service(manager
                                   ? OpenServiceW(manager.get(), options.Service.c_str(),
                                                  SERVICE_START | SERVICE_STOP |
                                                      SERVICE_PAUSE_CONTINUE | SERVICE_INTERROGATE)
                                   : nullptr);
  if (!service) {
    kit::Line(Prefix(options) + " error=open-" + std::to_string(GetLastError()));
    return 1;
  }
  if (!AwaitGun(options.Gun)) {
    kit::Line(Prefix(options) + " error=no-start-signal");
    return 1;
  }
  if (options.Role == "start") return StartRole(options, service.get());
  if (options.Role == "stop") return StopRole(options, service.get());
  if (options.Role == "controls") return ControlsRole(options, service.get());
  kit::Line(Prefix(options) + " error=unknown-role");
  return 1;
}

}  // namespace storm
