// nodesk.exe: runs a program where no person can see its windows, as a service runs:
// in a window station of its own that is not the visible one. Standard input, output
// and error pass through, so what the program writes there reaches the script.
//
//   nodesk.exe <program> [arguments...]
//
// Prints visible=yes|no for the new window station first, and ends with the program's
// own exit code; 2 for bad usage, 125 if the station or the process could not be made.
#include <string>
#include <vector>

#include "ClientCommon.h"

namespace {

using client::WriteLine;

constexpr const wchar_t* StationName = L"QuiventhalmorE2eHidden";

struct TStationClose {
  void operator()(HWINSTA h) const noexcept { CloseWindowStation(h); }
};
using TStation = std::unique_ptr<std::remove_pointer_t<HWINSTA>, TStationClose>;

struct TDesktopClose {
  void operator()(HDESK h) const noexcept { CloseDesktop(h); }
};
using TDesktop = std::unique_ptr<std::remove_pointer_t<HDESK>, TDesktopClose>;

bool IsVisible(HWINSTA station) {
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// A desktop is made in the calling process's station, so the process visits the new
// one for the moment it takes. The process's own station handle is not to be closed.
TDesktop MakeDesktopIn(HWINSTA station) {
  const HWINSTA original = GetProcessWindowStation();
  if (!SetProcessWindowStation(station)) return nullptr;
  TDesktop desktop(CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr));
  SetProcessWindowStation(original);
  return desktop;
}

}  // namespace

int main() {
  const std::vector<std::wstring> args = client::Arguments();
  if (args.size() < 2) {
    WriteLine("usage: nodesk.exe <program> [arguments...]");
    return 2;
  }
  const TStation station(CreateWindowStationW(StationName, 0, WINSTA_ALL_ACCESS, nullptr));
  if (!station) {
    WriteLine("error=station " + std::to_string(GetLastError()));
    return 125;
  }
  const TDesktop desktop = MakeDesktopIn(station.get());
  if (!desktop) {
    WriteLine("error=desktop " + std::to_string(GetLastError()));
    return 125;
  }
  WriteLine(std::string("visible=") + (IsVisible(station.get()) ? "yes" : "no"));

  std::wstring desktopName = std::wstring(StationName) + L"\\Default";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktopName.data();
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  return client::RunChild(args, startup, TRUE);
}
