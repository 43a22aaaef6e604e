// The service control manager: installing, removing, and running as a service. No
// logic here, only the Windows form of the boundary.
#include <atomic>
#include <cwchar>
#include <optional>

#include "backends/win32/Text.h"
#include "backends/win32/Win32Include.h"
#include "os/Os.h"

namespace Os {
namespace {

// The system calls back without a context argument, so the routines live in
// process-wide statics: one service per process. Atomic because the dispatcher
// thread and the service's own thread each read what the other stored.
std::atomic<TServiceMain> gServiceMain{nullptr};
std::atomic<TControlHandler> gControlHandler{nullptr};

SC_HANDLE ScOf(const TServiceHandle& handle) { return static_cast<SC_HANDLE>(handle.Get()); }

void WINAPI ServiceMainW(DWORD argc, LPWSTR* argv) {
  std::vector<std::string> args;
  args.reserve(argc);
  for (DWORD i = 0; i < argc; ++i) args.push_back(Backend::Narrow(argv[i]));
  if (const TServiceMain serviceMain = gServiceMain.load()) serviceMain(args);
}

void WINAPI ControlHandlerW(DWORD code) {
  if (const TControlHandler handler = gControlHandler.load()) handler(code);
}

}  // namespace

void TServiceHandleTraits::Close(Handle h) noexcept {
  CloseServiceHandle(static_cast<SC_HANDLE>(h));
}

TServiceHandle OpenSCManager(std::uint32_t access) {
  return TServiceHandle(OpenSCManagerW(nullptr, nullptr, access));
}

TServiceHandle CreateService(const TServiceHandle& manager, const TServiceConfig& config) {
  const std::wstring name = Backend::Widen(config.Name);
  const std::wstring displayName = Backend::Widen(config.DisplayName);
  const std::wstring binaryPath = Backend::Widen(config.BinaryPathName);
  const std::wstring loadOrderGroup = Backend::Widen(config.LoadOrderGroup);
  const std::wstring dependencies = Backend::WideList(config.Dependencies);
  const std::optional<std::wstring> account =
      config.Account ? std::optional<std::wstring>(Backend::Widen(*config.Account)) : std::nullopt;
  const std::wstring password = Backend::Widen(config.Password);
  return TServiceHandle(CreateServiceW(
      ScOf(manager), name.c_str(), displayName.c_str(), config.DesiredAccess, config.ServiceType,
      config.StartType, config.ErrorControl, binaryPath.c_str(), loadOrderGroup.c_str(), nullptr,
      dependencies.c_str(), account ? account->c_str() : nullptr, password.c_str()));
}

TServiceHandle OpenService(const TServiceHandle& manager, const std::string& name,
                           std::uint32_t access) {
  return TServiceHandle(OpenServiceW(ScOf(manager), Backend::Widen(name).c_str(), access));
}

bool DeleteService(const TServiceHandle& service) {
  return ::DeleteService(ScOf(service)) != FALSE;
}

bool SetServiceDescription(const TServiceHandle& service, const std::string& description) {
  std::wstring text = Backend::Widen(description);
  SERVICE_DESCRIPTIONW info{text.data()};
  return ChangeServiceConfig2W(ScOf(service), SERVICE_CONFIG_DESCRIPTION, &info) != FALSE;
}

bool SetServiceStartType(const TServiceHandle& service, std::uint32_t startType) {
  return ChangeServiceConfigW(ScOf(service), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr) != FALSE;
}

bool QueryServiceStatus(const TServiceHandle& service, TServiceStatus& status) {
  SERVICE_STATUS_PROCESS native{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(ScOf(service), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&native),
                            sizeof native, &needed))
    return false;
  status.ServiceType = native.dwServiceType;
  status.CurrentState = native.dwCurrentState;
  status.ControlsAccepted = native.dwControlsAccepted;
  status.Win32ExitCode = native.dwWin32ExitCode;
  status.ServiceSpecificExitCode = native.dwServiceSpecificExitCode;
  status.CheckPoint = native.dwCheckPoint;
  status.WaitHint = native.dwWaitHint;
  status.ProcessId = native.dwProcessId;
  return true;
}

bool QueryServiceConfig(const TServiceHandle& service, TServiceConfig& config) {
  // The first call only tells the size; the texts follow the structure in the same buffer.
  // The buffer is of 8-byte words so that the structure's pointers are aligned.
  DWORD needed = 0;
  if (QueryServiceConfigW(ScOf(service), nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return false;
  std::vector<std::uint64_t> buffer(needed / sizeof(std::uint64_t) + 1);
  auto* native = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  const auto size = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
  if (!QueryServiceConfigW(ScOf(service), native, size, &needed)) return false;
  const auto text = [](const wchar_t* wide) {
    return wide != nullptr ? Backend::Narrow(wide) : std::string();
  };
  config.ServiceType = native->dwServiceType;
  config.StartType = native->dwStartType;
  config.ErrorControl = native->dwErrorControl;
  config.BinaryPathName = text(native->lpBinaryPathName);
  config.LoadOrderGroup = text(native->lpLoadOrderGroup);
  config.Dependencies.clear();
  for (const wchar_t* next = native->lpDependencies; next != nullptr && *next != L'\0';
       next += std::wcslen(next) + 1)
    config.Dependencies.push_back(Backend::Narrow(next));
  config.Account = native->lpServiceStartName != nullptr
                       ? std::optional<std::string>(text(native->lpServiceStartName))
                       : std::nullopt;
  config.DisplayName = text(native->lpDisplayName);
  return true;
}

bool StartServiceCtrlDispatcher(const std::string& name, TServiceMain main) {
  gServiceMain.store(main);
  std::wstring wideName = Backend::Widen(name);
  const SERVICE_TABLE_ENTRYW table[] = {{wideName.data(), ServiceMainW}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) != FALSE;
}

Handle RegisterServiceCtrlHandler(const std::string& name, TControlHandler handler) {
  gControlHandler.store(handler);
  return RegisterServiceCtrlHandlerW(Backend::Widen(name).c_str(), ControlHandlerW);
}

bool SetServiceStatus(Handle statusHandle, const TServiceStatus& status) {
  SERVICE_STATUS native{};
  native.dwServiceType = status.ServiceType;
  native.dwCurrentState = status.CurrentState;
  native.dwControlsAccepted = status.ControlsAccepted;
  native.dwWin32ExitCode = status.Win32ExitCode;
  native.dwServiceSpecificExitCode = status.ServiceSpecificExitCode;
  native.dwCheckPoint = status.CheckPoint;
  native.dwWaitHint = status.WaitHint;
  return ::SetServiceStatus(static_cast<SERVICE_STATUS_HANDLE>(statusHandle), &native) != FALSE;
}

}  // namespace Os
