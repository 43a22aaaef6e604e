// nohandles.exe: runs a program with no standard handles at all, as Explorer starts a GUI
// program, or cmd one that it does not redirect: the child's GetStdHandle gives NULL.
//
//   nohandles.exe <program> [arguments...]
//
// Ends with the program's own exit code; 2 for bad usage, 125 if it could not be started.
#include <string>
#include <vector>

#include "ClientCommon.h"

namespace {

using client::WriteLine;

// Each argument in double quotes, so one with blanks stays one argument.
std::wstring CommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!line.empty()) line += L' ';
    line += L'"' + args[i] + L'"';
  }
  return line;
}

}  // namespace

int main() {
  const std::vector<std::wstring> args = client::Arguments();
  if (args.size() < 2) {
    WriteLine("usage: nohandles.exe <program> [arguments...]");
    return 2;
  }
  // STARTF_USESTDHANDLES with three null handles, and nothing inherited: the child starts
  // without any, whatever this process itself was given.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION started{};
  std::wstring line = CommandLine(args);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    WriteLine("error=process " + std::to_string(GetLastError()));
    return 125;
  }
  const client::THandle process(started.hProcess);
  const client::THandle thread(started.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.get(), &exitCode);
  return static_cast<int>(exitCode);
}
