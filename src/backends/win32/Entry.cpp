// The exe's entry point: the wide command line becomes UTF-8 arguments for the
// program above the platform. No logic here, only the Windows form of the boundary.
#include <cstdlib>
#include <string>
#include <vector>

#include "Quiventhalmor.h"
#include "backends/win32/Text.h"
#include "backends/win32/Win32Include.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // This comes first, so that every DLL loaded from here on comes from System32 only, never
  // from the exe's folder or the current one (a dialog's theme library, for instance). What
  // the exe and the system's DLLs import was resolved before this ran, and Windows takes its
  // known DLLs from System32 anyway. The image itself cannot ask the same for those imports,
  // because GNU ld 2.40 has no dependent-load flag and writes no load configuration. Windows
  // 10 always has the call; should it fail, the program runs as it would without it.
  (void)SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // The C runtime of a -municode program has already split the command line, with the
  // program name first. Taking its list spares the exe shell32 and its memory.
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(__argc));
  for (int i = 0; i < __argc; ++i) args.push_back(Os::Backend::Narrow(__wargv[i]));
  return ProgramMain(args);
}
