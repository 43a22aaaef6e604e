// Message boxes and the question whether anyone can see them. No logic here, only
// the Windows form of the boundary.
#include "backends/win32/Text.h"
#include "backends/win32/Win32Include.h"
#include "os/Os.h"

namespace Os {

bool HasInteractiveDesktop() {
  // A service runs in a window station nobody sees; a box there would wait forever.
  // The station's handle is the process's own and must not be closed.
  const HWINSTA station = GetProcessWindowStation();
  if (station == nullptr) return false;
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void ShowDialog(const std::string& caption, const std::string& text, TDialogKind kind) {
  const UINT icon = kind == TDialogKind::Error     ? MB_ICONERROR
                    : kind == TDialogKind::Warning ? MB_ICONWARNING
                                                   : MB_ICONINFORMATION;
  MessageBoxW(nullptr, Backend::Widen(text).c_str(), Backend::Widen(caption).c_str(),
              MB_OK | icon | MB_SETFOREGROUND);
}

}  // namespace Os
