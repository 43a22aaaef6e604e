// The process itself: its file name, its environment, ordinal text comparison, standard error and
// exit. No logic here, only the Windows form of the boundary.
#include <cstdlib>
#include <optional>

#include "backends/win32/Text.h"
#include "backends/win32/Win32Include.h"
#include "os/Os.h"

namespace Os {

namespace {

// A handle of another process, closed as every kernel handle is.
struct TProcessHandleTraits {
  static void Close(Handle h) noexcept { CloseHandle(h); }
};
using TProcessHandle = TOwnedHandle<TProcessHandleTraits>;

}  // namespace

// Microsoft, "GetExitCodeProcess function", Remarks: "If the process has not terminated and
// the function succeeds, the status returned is STILL_ACTIVE (a macro for STATUS_PENDING
// (minwinbase.h))", and "If a thread returns STILL_ACTIVE (259) as an error code, then
// applications that test for this value could interpret it to mean that the thread is still
// running". A process that ended with 259 therefore reads as running; Quiventhalmor's own
// process ends with 0 or 1 only. "OpenProcess function", dwProcessId: "If the specified
// process is the System Idle Process (0x00000000), the function fails and the last error code
// is ERROR_INVALID_PARAMETER." What an id of no process gives Microsoft does not say; Wine
// answers ERROR_INVALID_PARAMETER for 0 (the contract row ProcessExit), and /status reads that
// code as gone.
std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

std::uint32_t QueryProcessExit(std::uint32_t processId, std::optional<std::uint32_t>& exitCode) {
  exitCode.reset();
  const TProcessHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return GetLastError();
  DWORD code = 0;
  if (!GetExitCodeProcess(process.Get(), &code)) return GetLastError();
  if (code != STILL_ACTIVE) exitCode = code;
  return ERROR_SUCCESS;
}

std::string GetModuleFileName() {
  // The API gives no length up front; a result that fills the buffer exactly was
  // cut off, so the buffer grows until the name fits with room to spare. Windows
  // paths end at 32767 characters, which bounds the loop.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return Backend::Narrow(buffer);
    }
    if (buffer.size() > 0x10000) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool EqualsOrdinalIgnoreCase(const std::string& a, const std::string& b) {
  const std::wstring wideA = Backend::Widen(a);
  const std::wstring wideB = Backend::Widen(b);
  return CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                              static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

std::uint32_t ExpandEnvironmentText(const std::string& text, std::string& expanded) {
  expanded.clear();
  const std::wstring wide = Backend::Widen(text);
  // The size it answers counts the NUL; a variable that grew in between is asked for again.
  std::wstring buffer(wide.size() + 64, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD needed =
        ExpandEnvironmentStringsW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (needed == 0) return GetLastError();
    if (needed <= buffer.size()) {
      expanded = Backend::Narrow(std::wstring_view(buffer.data(), needed - 1));
      return ERROR_SUCCESS;
    }
    buffer.resize(needed);
  }
  return ERROR_INSUFFICIENT_BUFFER;
}

namespace {

// Writes to an inherited standard handle: the GUI exe has no console of its own, but a
// handle it inherited (a redirect from a script) still works. Pipes may take less than
// asked for at a time, so it writes on until all is gone.
bool WriteAll(DWORD which, const std::string& text) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(left < 0x10000 ? left : 0x10000);
    if (!WriteFile(handle, next, chunk, &written, nullptr) || written == 0) return false;
    next += written;
    left -= written;
  }
  return true;
}

}  // namespace

void WriteStandardError(const std::string& text) { WriteAll(STD_ERROR_HANDLE, text); }

// Microsoft, GetStdHandle: "If an application does not have associated standard handles,
// such as a service running on an interactive desktop, and has not redirected them, the
// return value is NULL." GetFileType: FILE_TYPE_UNKNOWN is "Either the type of the specified
// file is unknown, or the function failed", and only GetLastError tells the two apart: a
// handle the function fails on is none to write to.
bool HasStandardOutput() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  SetLastError(NO_ERROR);
  return GetFileType(output) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

bool WriteStandardOutput(const std::string& text) { return WriteAll(STD_OUTPUT_HANDLE, text); }

void ExitProcess(int exitCode) {
  // std::exit, not the API's ExitProcess: static destructors and atexit handlers
  // still run, so the event source and the logs are closed the orderly way.
  std::exit(exitCode);
}

void EndProcessNow(int exitCode) {
  // TerminateProcess, not the API's ExitProcess, which still runs every loaded DLL's
  // detach code while the process goes. Microsoft, "ExitProcess function", Remarks: "If a
  // process is terminated by TerminateProcess, all threads of the process are terminated
  // immediately with no chance to run additional code. ... In addition, no DLLs are
  // notified that the process is detaching." Should it fail, the API's exit still ends it.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
  ::ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace Os
