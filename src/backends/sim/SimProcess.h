// The simulated process: its file name, its rights, and its end (SimProcessEnd.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Sim {

// ---- Knobs -------------------------------------------------------------------------

void SetModuleFileName(const std::string& path);

// An elevated process (the default) gets what it asks for. A standard user's process gets
// from the service control manager only connecting, enumerating and querying, and below
// HKLM only reading: a wider access is refused with ERROR_ACCESS_DENIED, as Windows does
// (SimAccessRights.cpp).
void SetElevated(bool elevated);

// The exit code, once ExitProcess or EndProcessNow has been called in this world.
std::optional<int> ExitCode();

// What a thread of the simulated process meets once the process has ended: it unwinds the
// thread to where the simulation started it, and every further call of the simulation on
// that thread throws it again (SimProcessEnd.cpp). Not a std::exception, so that only a
// catch (...) holds it up. A test that runs the program on its own thread catches it where
// the process would have been gone.
struct TProcessEnd {};

// Runs fn on a thread of this world; returns the exit code if fn ended the process,
// nullopt if it returned.
std::optional<int> RunUntilExit(const std::function<void()>& fn);

// The same in two steps, for a test that drives the run meanwhile: the thread counts as the
// world's from StartUntilExit on (SimWorld.h, TQuiet), and AwaitExit gives what
// RunUntilExit would have, once.
struct TRunState;
using TRun = std::shared_ptr<TRunState>;
TRun StartUntilExit(std::function<void()> fn);
std::optional<int> AwaitExit(const TRun& run);

// ---- State -------------------------------------------------------------------------

struct TProcess {
  static constexpr std::uint32_t Id = 0x1F4;  // this process's id
  std::string ModuleFileName = "C:\\Program Files\\Quiventhalmor\\Quiventhalmor.exe";
  bool Elevated = true;
  bool Ended = false;  // by ExitProcess, EndProcessNow, or Reset for a world it leaves
  std::optional<int> ExitCode;
  // The other processes by id, all LocalSystem's: empty while one runs, else its exit code.
  std::map<std::uint32_t, std::optional<std::uint32_t>> Others;
  std::uint32_t NextOtherId = 0x2A4;
};

}  // namespace Sim
