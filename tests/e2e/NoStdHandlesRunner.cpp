// nohandles.exe: runs a program with no standard handles at all, as Explorer starts a GUI
// program, or cmd one that it does not redirect: the child's GetStdHandle gives NULL.
//
//   nohandles.exe <program> [arguments...]
//
// Ends with the program's own exit code; 2 for bad usage, 125 if it could not be started.
#include <string>
#include <vector>

#include "ClientCommon.h"

int main() {
  const std::vector<std::wstring> args = client::Arguments();
  if (args.size() < 2) {
    client::WriteLine("usage: nohandles.exe <program> [arguments...]");
    return 2;
  }
  // STARTF_USESTDHANDLES with three null handles, and nothing inherited: the child starts
  // without any, whatever this process itself was given.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  return client::RunChild(args, startup, FALSE);
}
