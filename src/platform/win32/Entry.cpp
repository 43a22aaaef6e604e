// The exe's entry point: the wide command line becomes UTF-8 arguments for the
// program above the platform. No logic here, only the Windows form of the boundary.
#include <cstdlib>
#include <string>
#include <vector>

#include "Quiventhalmor.h"
#include "platform/win32/Text.h"
#include "platform/win32/Win32Include.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The C runtime of a -municode program has split the command line already, with the
  // program name first; taking its list spares the exe shell32 and its memory.
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(__argc));
  for (int i = 0; i < __argc; ++i) args.push_back(Os::Backend::Narrow(__wargv[i]));
  return ProgramMain(args);
}
