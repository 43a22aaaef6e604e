// qctl.exe: sends the service controls that Wine's sc cannot (pause, continue,
// interrogate) and reports a service's status in one line a script can pick apart.
//
//   qctl.exe query|pause|continue|interrogate|stop <service>
//   qctl.exe wait <service> <STATE> <seconds>   polls until the state or the time is up
//   qctl.exe stopwait <service> <seconds>       stop, then wait for the process to end
//                                               and tell its exit code
//   qctl.exe starttype <service> auto|demand|disabled
//                                               sets the start type, which Wine's sc cannot
//   qctl.exe binpath <service> <hex>             sets the program path to the UTF-8 bytes
//                                               given in hex (any character, CR LF too)
//   qctl.exe errortext <code>                    the system's text for an error code
//   qctl.exe localtime                           the local time as Win32 programs see it
//
// Exit codes: 0 done, 1 the system refused (the line says error=<code>), 2 bad usage,
// 3 the state was not reached in time.
#include <cstdio>
#include <cwchar>
#include <string>

#include "ClientCommon.h"

namespace {

using client::StateName;
using client::WriteLine;

struct TControl {
  const wchar_t* Verb;
  DWORD Code;
  DWORD Access;
};

constexpr TControl Controls[] = {
    {L"stop", SERVICE_CONTROL_STOP, SERVICE_STOP},
    {L"pause", SERVICE_CONTROL_PAUSE, SERVICE_PAUSE_CONTINUE},
    {L"continue", SERVICE_CONTROL_CONTINUE, SERVICE_PAUSE_CONTINUE},
    {L"interrogate", SERVICE_CONTROL_INTERROGATE, SERVICE_INTERROGATE},
};

std::string Hex(DWORD value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%lx", static_cast<unsigned long>(value));
  return buffer;
}

std::string StatusWords(const SERVICE_STATUS& s) {
  return "state=" + StateName(s.dwCurrentState) + " type=" + Hex(s.dwServiceType) +
         " controls=" + Hex(s.dwControlsAccepted) +
         " win32_exit=" + std::to_string(s.dwWin32ExitCode) +
         " service_exit=" + std::to_string(s.dwServiceSpecificExitCode) +
         " checkpoint=" + std::to_string(s.dwCheckPoint) +
         " wait_hint=" + std::to_string(s.dwWaitHint);
}

int Refused(const std::string& words) {
  WriteLine(words + " result=error error=" + std::to_string(GetLastError()));
  return 1;
}

client::TScHandle OpenNamedService(const std::wstring& name, DWORD access) {
  const client::TScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return nullptr;
  return client::TScHandle(OpenServiceW(manager.get(), name.c_str(), access));
}

bool Query(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
  DWORD needed = 0;
  return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof status, &needed) != FALSE;
}

std::string ProcessWords(const SERVICE_STATUS_PROCESS& p) {
  const SERVICE_STATUS s{p.dwServiceType,
                         p.dwCurrentState,
                         p.dwControlsAccepted,
                         p.dwWin32ExitCode,
                         p.dwServiceSpecificExitCode,
                         p.dwCheckPoint,
                         p.dwWaitHint};
  return StatusWords(s) + " pid=" + std::to_string(p.dwProcessId);
}

int QueryVerb(const std::wstring& name) {
  const client::TScHandle service = OpenNamedService(name, SERVICE_QUERY_STATUS);
  if (!service) return Refused("verb=query");
  SERVICE_STATUS_PROCESS status{};
  if (!Query(service.get(), status)) return Refused("verb=query");
  WriteLine("verb=query result=ok " + ProcessWords(status));
  return 0;
}

int ControlVerb(const TControl& control, const std::wstring& name) {
  const std::string verb = "verb=" + client::Narrow(control.Verb);
  const client::TScHandle service = OpenNamedService(name, control.Access | SERVICE_QUERY_STATUS);
  if (!service) return Refused(verb);
  SERVICE_STATUS status{};
  // The status comes back filled on success and on some refusals; it is worth seeing in both.
  if (!ControlService(service.get(), control.Code, &status))
    return Refused(verb + " " + StatusWords(status));
  WriteLine(verb + " result=ok " + StatusWords(status));
  return 0;
}

int WaitVerb(const std::wstring& name, const std::wstring& wanted, const std::wstring& seconds) {
  const client::TScHandle service = OpenNamedService(name, SERVICE_QUERY_STATUS);
  if (!service) return Refused("verb=wait");
  const ULONGLONG limit = GetTickCount64() + 1000ULL * std::wcstoul(seconds.c_str(), nullptr, 10);
  SERVICE_STATUS_PROCESS status{};
  for (;;) {
    if (!Query(service.get(), status)) return Refused("verb=wait");
    if (StateName(status.dwCurrentState) == client::Narrow(wanted)) {
      WriteLine("verb=wait result=ok " + ProcessWords(status));
      return 0;
    }
    if (GetTickCount64() >= limit) break;
    Sleep(100);
  }
  WriteLine("verb=wait result=timeout " + ProcessWords(status));
  return 3;
}

// The process is opened before the stop, so its exit code can still be read once it has
// gone: that is the only way to learn what the service process itself returned.
int StopWaitVerb(const std::wstring& name, const std::wstring& seconds) {
  const client::TScHandle service = OpenNamedService(name, SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (!service) return Refused("verb=stopwait");
  SERVICE_STATUS_PROCESS before{};
  if (!Query(service.get(), before)) return Refused("verb=stopwait");
  const client::THandle process(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, before.dwProcessId));
  if (!process) return Refused("verb=stopwait pid=" + std::to_string(before.dwProcessId));
  SERVICE_STATUS status{};
  if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status))
    return Refused("verb=stopwait " + StatusWords(status));
  const DWORD limit = 1000 * std::wcstoul(seconds.c_str(), nullptr, 10);
  if (WaitForSingleObject(process.get(), limit) != WAIT_OBJECT_0) {
    WriteLine("verb=stopwait result=timeout pid=" + std::to_string(before.dwProcessId));
    return 3;
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(process.get(), &exitCode);
  SERVICE_STATUS_PROCESS after{};
  if (!Query(service.get(), after)) return Refused("verb=stopwait");
  WriteLine("verb=stopwait result=ok " + ProcessWords(after) + " process=" +
            std::to_string(before.dwProcessId) + " process_exit=" + std::to_string(exitCode));
  return 0;
}

int StartTypeVerb(const std::wstring& name, const std::wstring& type) {
  const DWORD start = type == L"auto"       ? SERVICE_AUTO_START
                      : type == L"demand"   ? SERVICE_DEMAND_START
                      : type == L"disabled" ? SERVICE_DISABLED
                                            : SERVICE_NO_CHANGE;
  if (start == SERVICE_NO_CHANGE) return 2;
  const client::TScHandle service = OpenNamedService(name, SERVICE_CHANGE_CONFIG);
  if (!service) return Refused("verb=starttype");
  if (!ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, start, SERVICE_NO_CHANGE, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
    return Refused("verb=starttype");
  WriteLine("verb=starttype result=ok start=" + client::Narrow(type));
  return 0;
}

int BinPathVerb(const std::wstring& name, const std::wstring& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::wcstoul(hex.substr(i, 2).c_str(), nullptr, 16));
  if (hex.size() % 2 != 0 || bytes.empty()) return 2;
  const std::wstring path = client::Widen(bytes);
  const client::TScHandle service = OpenNamedService(name, SERVICE_CHANGE_CONFIG);
  if (!service) return Refused("verb=binpath");
  if (!ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                            path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
    return Refused("verb=binpath");
  WriteLine("verb=binpath result=ok");
  return 0;
}

int ErrorTextVerb(const std::wstring& code) {
  const DWORD number = std::wcstoul(code.c_str(), nullptr, 10);
  WriteLine("text=" + client::Escape(client::SystemText(number)));
  return 0;
}

int LocalTimeVerb() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  WriteLine("hour=" + std::to_string(now.wHour) + " minute=" + std::to_string(now.wMinute) +
            " second=" + std::to_string(now.wSecond));
  return 0;
}

int Usage() {
  WriteLine(
      "usage: qctl.exe query|pause|continue|interrogate|stop <service> | wait <service> <STATE> "
      "<seconds> | stopwait <service> <seconds> | starttype <service> auto|demand|disabled | "
      "binpath <service> <hex> | errortext <code> | localtime");
  return 2;
}

}  // namespace

int main() {
  const std::vector<std::wstring> args = client::Arguments();
  if (args.size() == 2 && args[1] == L"localtime") return LocalTimeVerb();
  if (args.size() == 3 && args[1] == L"errortext") return ErrorTextVerb(args[2]);
  if (args.size() == 5 && args[1] == L"wait") return WaitVerb(args[2], args[3], args[4]);
  if (args.size() == 4 && args[1] == L"stopwait") return StopWaitVerb(args[2], args[3]);
  if (args.size() == 4 && args[1] == L"starttype") return StartTypeVerb(args[2], args[3]);
  if (args.size() == 4 && args[1] == L"binpath") return BinPathVerb(args[2], args[3]);
  if (args.size() != 3) return Usage();
  if (args[1] == L"query") return QueryVerb(args[2]);
  for (const auto& control : Controls)
    if (args[1] == control.Verb) return ControlVerb(control, args[2]);
  return Usage();
}
