// dlgclient.exe: does what a person at the screen does with a message box of another
// program: finds it, reads its caption, text, icon and buttons, and presses OK.
//
//   dlgclient.exe <seconds> [caption]
//
// Prints caption=, text=, icon=, buttons= and then pressed=OK and closed=yes, one a line,
// texts escaped so that a line break in a dialog stays on its line. Exit codes: 0 the
// dialog was read and went away after OK, 2 bad usage, 3 no dialog in time, 4 the
// dialog stayed after OK.
#include <cwchar>
#include <string>
#include <vector>

#include "ClientCommon.h"
#include "IconMatch.h"

namespace {

using client::WriteLine;

// The message box's text is the static control with this id, as Windows lays it out.
constexpr int MessageTextId = 0xFFFF;

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  const int length = GetClassNameW(window, name, 64);
  return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The dialog's push buttons: "<id>:<label>" each, in the order the dialog holds them.
BOOL CALLBACK CollectButton(HWND child, LPARAM list) {
  if (_wcsicmp(ClassOf(child).c_str(), L"Button") == 0 && IsWindowVisible(child)) {
    auto& buttons = *reinterpret_cast<std::vector<std::wstring>*>(list);
    buttons.push_back(std::to_wstring(GetDlgCtrlID(child)) + L":" + WindowText(child));
  }
  return TRUE;
}

// The box exists a moment before it is shown, and until then none of its controls counts
// as visible. It is read once it is visible, as a person would see it.
BOOL CALLBACK FindIconControl(HWND child, LPARAM found) {
  const auto style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
  if (_wcsicmp(ClassOf(child).c_str(), L"Static") != 0 || (style & SS_TYPEMASK) != SS_ICON)
    return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

// The icon as the screen shows it; it may take a moment to be painted.
std::string AwaitIcon(HWND dialog) {
  HWND control = nullptr;
  EnumChildWindows(dialog, FindIconControl, reinterpret_cast<LPARAM>(&control));
  if (control == nullptr) return "none";
  const ULONGLONG limit = GetTickCount64() + 3000;
  for (;;) {
    const std::string icon = client::ShownIcon(control);
    if (icon != "other" || GetTickCount64() >= limit) return icon;
    Sleep(100);
  }
}

HWND AwaitDialog(const wchar_t* caption, ULONGLONG seconds) {
  const ULONGLONG limit = GetTickCount64() + 1000ULL * seconds;
  for (;;) {
    const HWND found = FindWindowW(L"#32770", caption);
    if (found != nullptr && IsWindowVisible(found)) return found;
    if (GetTickCount64() >= limit) return nullptr;
    Sleep(100);
  }
}

bool AwaitClosed(HWND dialog, ULONGLONG seconds) {
  const ULONGLONG limit = GetTickCount64() + 1000ULL * seconds;
  while (IsWindow(dialog)) {
    if (GetTickCount64() >= limit) return false;
    Sleep(100);
  }
  return true;
}

}  // namespace

int main() {
  const std::vector<std::wstring> args = client::Arguments();
  if (args.size() < 2 || args.size() > 3) {
    WriteLine("usage: dlgclient.exe <seconds> [caption]");
    return 2;
  }
  const ULONGLONG seconds = std::wcstoull(args[1].c_str(), nullptr, 10);
  const HWND dialog = AwaitDialog(args.size() == 3 ? args[2].c_str() : nullptr, seconds);
  if (dialog == nullptr) {
    WriteLine("found=no");
    return 3;
  }
  WriteLine("found=yes");
  WriteLine("caption=" + client::Escape(client::Narrow(WindowText(dialog))));
  const HWND text = GetDlgItem(dialog, MessageTextId);
  WriteLine("text_class=" + client::Narrow(text != nullptr ? ClassOf(text) : L"none"));
  WriteLine("text=" + client::Escape(client::Narrow(text != nullptr ? WindowText(text) : L"")));
  WriteLine("icon=" + AwaitIcon(dialog));
  std::vector<std::wstring> buttons;
  EnumChildWindows(dialog, CollectButton, reinterpret_cast<LPARAM>(&buttons));
  std::wstring list;
  for (const auto& button : buttons) list += (list.empty() ? L"" : L",") + button;
  WriteLine("buttons=" + client::Escape(client::Narrow(list)));
  // Posted, as a click would be: the dialog's own thread handles it in its own time.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  WriteLine("pressed=OK");
  if (!AwaitClosed(dialog, 10)) {
    WriteLine("closed=no");
    return 4;
  }
  WriteLine("closed=yes");
  return 0;
}
