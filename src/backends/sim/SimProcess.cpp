// The simulated process's file name and rights. Its end is SimProcessEnd.cpp's.
#include "backends/sim/SimWorld.h"

namespace Sim {

void SetModuleFileName(const std::string& path) { TLockedWorld()->Process.ModuleFileName = path; }

void SetElevated(bool elevated) { TLockedWorld()->Process.Elevated = elevated; }

}  // namespace Sim

std::string Os::GetModuleFileName() { return Sim::TLockedWorld()->Process.ModuleFileName; }

std::uint32_t Os::CurrentProcessId() { return Sim::TProcess::Id; }

// Microsoft, "OpenProcess function", dwProcessId: "If the specified process is the System Idle
// Process (0x00000000), the function fails and the last error code is ERROR_INVALID_PARAMETER."
// An id of no process fails the same way. dwDesiredAccess: "The access to the process object.
// This access right is checked against the security descriptor for the process." Whether a
// standard user's token may open LocalSystem's processes Microsoft does not say of
// PROCESS_QUERY_LIMITED_INFORMATION; the simulation refuses it, the reading that lets /status
// claim least. GetExitCodeProcess, Remarks: "If the process has not terminated and the function
// succeeds, the status returned is STILL_ACTIVE".
std::uint32_t Os::QueryProcessExit(std::uint32_t processId,
                                   std::optional<std::uint32_t>& exitCode) {
  using namespace Win;
  Sim::TLockedWorld w;
  exitCode.reset();
  Sim::Record(*w, Sim::TCall::OpenProcess, {}, processId);
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::OpenProcess, {})) return fault;
  if (processId == Sim::TProcess::Id) return ErrorSuccess;
  const auto it = w->Process.Others.find(processId);
  if (it == w->Process.Others.end()) return ErrorInvalidParameter;
  if (!w->Process.Elevated) return ErrorAccessDenied;
  exitCode = it->second;
  return ErrorSuccess;
}
