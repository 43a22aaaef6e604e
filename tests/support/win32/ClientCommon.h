// What every Win32 test client shares (the end-to-end clients, the storm client, the cost
// probe): the Windows headers, owners for the handles they obtain, UTF-8 <-> UTF-16, the
// names of the service states, UTF-8 output on one line per answer, and the argument list.
// The clients print to standard output, which the driving shell script reads from the
// Linux side: every fact is a key=value on a line that a sed expression can pick.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif

#include <windows.h>
// This comes after windows.h, which it needs.
#include <shellapi.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace client {

struct TScClose {
  void operator()(SC_HANDLE h) const noexcept { CloseServiceHandle(h); }
};
using TScHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, TScClose>;

struct TKeyClose {
  void operator()(HKEY h) const noexcept { RegCloseKey(h); }
};
using TKey = std::unique_ptr<std::remove_pointer_t<HKEY>, TKeyClose>;

// Toolhelp snapshots give INVALID_HANDLE_VALUE, not null, when they fail.
struct THandleClose {
  void operator()(HANDLE h) const noexcept {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using THandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, THandleClose>;

struct TLocalClose {
  void operator()(void* memory) const noexcept { LocalFree(memory); }
};
template <class T>
using TLocalMemory = std::unique_ptr<T, TLocalClose>;

inline std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int inLength = static_cast<int>(text.size());
  const int outLength =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), inLength, nullptr, 0, nullptr, nullptr);
  if (outLength <= 0) return {};
  std::string narrow(static_cast<std::size_t>(outLength), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), inLength, narrow.data(), outLength, nullptr,
                      nullptr);
  return narrow;
}

inline std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int inLength = static_cast<int>(text.size());
  const int outLength = MultiByteToWideChar(CP_UTF8, 0, text.data(), inLength, nullptr, 0);
  if (outLength <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(outLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), inLength, wide.data(), outLength);
  return wide;
}

// Returns a state's name as sc prints it, which the scripts read; UNKNOWN_<number> for any
// other value.
inline std::string StateName(DWORD state) {
  struct TStateName {
    DWORD State;
    const char* Name;
  };
  static constexpr TStateName Names[] = {
      {SERVICE_STOPPED, "STOPPED"},
      {SERVICE_START_PENDING, "START_PENDING"},
      {SERVICE_STOP_PENDING, "STOP_PENDING"},
      {SERVICE_RUNNING, "RUNNING"},
      {SERVICE_CONTINUE_PENDING, "CONTINUE_PENDING"},
      {SERVICE_PAUSE_PENDING, "PAUSE_PENDING"},
      {SERVICE_PAUSED, "PAUSED"},
  };
  for (const auto& entry : Names)
    if (entry.State == state) return entry.Name;
  return "UNKNOWN_" + std::to_string(state);
}

// Writes CR, LF, tab and backslash as C escapes, so that a dialog text with its line break
// still fits on the one line the script reads, and nothing is lost.
inline std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Writes the bytes as they are: the script reads UTF-8, whatever the console code page.
inline void WriteLine(const std::string& line) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

inline std::string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const TLocalMemory<wchar_t> owner(buffer);
  if (length == 0 || buffer == nullptr) return {};
  return Narrow(std::wstring_view(buffer, length));
}

// Returns the wide argument list, program name first; it is empty if the system could not
// split the command line.
inline std::vector<std::wstring> Arguments() {
  int argc = 0;
  const TLocalMemory<wchar_t*> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
  std::vector<std::wstring> args;
  if (!argv) return args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv.get()[i]);
  return args;
}

// Runs args[1] with args[2...] as its arguments, each in double quotes so that one with
// blanks stays one argument, as the startup rules say. Waits for it and returns its exit
// code, or 125 when it could not be started (the line then says error=process <code>).
inline int RunChild(const std::vector<std::wstring>& args, STARTUPINFOW& startup,
                    BOOL inheritHandles) {
  std::wstring line;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!line.empty()) line += L' ';
    line += L'"' + args[i] + L'"';
  }
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inheritHandles, 0, nullptr, nullptr,
                      &startup, &started)) {
    WriteLine("error=process " + std::to_string(GetLastError()));
    return 125;
  }
  const THandle process(started.hProcess);
  const THandle thread(started.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.get(), &exitCode);
  return static_cast<int>(exitCode);
}

}  // namespace client
