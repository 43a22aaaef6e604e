// The simulated process's file name and rights. Its end is SimProcessEnd.cpp's.
#include "backends/sim/SimWorld.h"

namespace Sim {

void SetModuleFileName(const std::string& path) { TLockedWorld()->Process.ModuleFileName = path; }

void SetElevated(bool elevated) { TLockedWorld()->Process.Elevated = elevated; }

}  // namespace Sim

std::string Os::GetModuleFileName() { return Sim::TLockedWorld()->Process.ModuleFileName; }
