// The simulated file security: descriptors as a test describes them, read the way
// GetNamedSecurityInfoW gives them.
#include "backends/sim/SimWorld.h"

namespace Sim {

namespace {

using namespace Number;

Os::TFileSecurity WellKept() {
  constexpr std::uint8_t Inherit = ObjectInheritAce | ContainerInheritAce;
  return {SidAdministrators,
          true,
          {{AccessAllowedAceType, Inherit, FileAllAccess, SidSystem},
           {AccessAllowedAceType, Inherit, FileAllAccess, SidAdministrators},
           {AccessAllowedAceType, Inherit, FileGenericReadExecute, SidUsers}}};
}

}  // namespace

void SetFileSecurity(const std::string& path, const Os::TFileSecurity& security) {
  TLockedWorld()->FileSecurity.ByPath[Upper(path)] = security;
}

void SetProcessUser(const std::string& sid) { TLockedWorld()->FileSecurity.ProcessUser = sid; }

}  // namespace Sim

std::uint32_t Os::GetFileSecurity(const std::string& path, TFileSecurity& security) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::GetFileSecurity, path);
  security = {};
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::GetFileSecurity, path)) return fault;
  const auto& table = w->FileSecurity.ByPath;
  const auto it = table.find(Sim::Upper(path));
  security = it != table.end() ? it->second : Sim::WellKept();
  return Sim::Number::ErrorSuccess;
}

std::uint32_t Os::GetProcessUserSid(std::string& sid) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::GetProcessUserSid, {});
  sid.clear();
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::GetProcessUserSid, {})) return fault;
  sid = w->FileSecurity.ProcessUser;
  return Sim::Number::ErrorSuccess;
}
