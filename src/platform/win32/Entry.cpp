// The exe's entry point: the wide command line becomes UTF-8 arguments for the
// program above the platform. No logic here, only the Windows form of the boundary.
#include <string>
#include <vector>

#include "Quiventhalmor.h"
#include "platform/os/Os.h"
#include "platform/win32/LocalMemory.h"
#include "platform/win32/Text.h"
#include "platform/win32/Win32Include.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  // wWinMain's own command line lacks the program name; this list has it first.
  const Os::Win32::TLocalMemory<wchar_t*> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
  if (!argv) {
    Os::WriteStandardError("Quiventhalmor: the command line could not be read.\n");
    return 1;
  }
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(Os::Win32::Narrow(argv.get()[i]));
  return ProgramMain(args);
}
