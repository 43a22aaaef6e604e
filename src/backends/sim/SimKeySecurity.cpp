// The simulated registry's access lists: what a test describes for a key, checked at every
// open and creation as Windows checks a key's security descriptor, and read back the way
// RegGetKeySecurity gives it.
#include <algorithm>

#include "backends/sim/SimAccessRights.h"
#include "backends/sim/SimWorld.h"
#include "os/WinValues.h"

namespace Sim {

namespace {

using namespace Win;

// The groups of the process's token besides its user: Everyone, Authenticated Users and
// Users in every token, Administrators in an elevated one ("LocalSystem Account": "Its token
// includes the NT AUTHORITY\SYSTEM and BUILTIN\Administrators SIDs").
std::vector<std::string> TokenSids(const TWorld& w) {
  std::vector<std::string> sids = {w.FileSecurity.ProcessUser, SidEveryone, SidAuthenticatedUsers,
                                   SidUsers};
  if (w.Process.Elevated || w.FileSecurity.ProcessUser == SidSystem)
    sids.push_back(SidAdministrators);
  return sids;
}

Os::TFileSecurity WellKeptKey() {
  return {SidAdministrators,
          true,
          {{AccessAllowedAceType, ContainerInheritAce, KeyAllAccess, SidSystem},
           {AccessAllowedAceType, ContainerInheritAce, KeyAllAccess, SidAdministrators},
           {AccessAllowedAceType, ContainerInheritAce, KeyRead, SidUsers}}};
}

}  // namespace

// "How DACLs Control Access to an Object": without a DACL access is granted; otherwise "The
// system examines each ACE in sequence until one of the following events occurs: An
// access-denied ACE explicitly denies any of the requested access rights ... One or more
// access-allowed ACEs ... explicitly grant all the requested access rights. All ACEs have been
// checked and there is still at least one requested access right that has not been explicitly
// allowed, in which case, access is implicitly denied." An entry's generic rights are mapped
// as a key's; an inherit-only entry applies to the keys below, not to this one.
std::uint32_t KeyListRefusal(TWorld& w, TView view, const std::string& path, std::uint32_t mapped) {
  const auto it = w.Registry.Security.find({view, path});
  if (it == w.Registry.Security.end() || !it->second.HasDacl || mapped == 0) return ErrorSuccess;
  const std::vector<std::string> token = TokenSids(w);
  std::uint32_t granted = 0;
  for (const Os::TAccessEntry& e : it->second.Dacl) {
    if ((e.Flags & InheritOnlyAce) != 0) continue;
    if (std::find(token.begin(), token.end(), e.Sid) == token.end()) continue;
    const std::uint32_t rights = MappedAccess(e.Mask, KeyRights, true) & mapped & ~granted;
    if (e.Type == AccessDeniedAceType && rights != 0) return ErrorAccessDenied;
    if (e.Type == AccessAllowedAceType) granted |= rights;
    if (granted == mapped) return ErrorSuccess;
  }
  return ErrorAccessDenied;
}

void SetKeySecurity(TView view, const std::string& key, const Os::TFileSecurity& security) {
  TLockedWorld()->Registry.Security[{view, KeyPath(key)}] = security;
}

}  // namespace Sim

std::uint32_t Os::GetRegistryKeySecurity(std::uint32_t rootKey, const std::string& subKey,
                                         std::uint32_t view, TFileSecurity& security) {
  using namespace Win;
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::GetKeySecurity, subKey, view);
  security = {};
  if (rootKey != HkeyLocalMachine) return ErrorInvalidHandle;
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::GetKeySecurity, subKey))
    return fault;
  const Sim::TView at = (view & KeyWow64_32Key) != 0 ? Sim::TView::Bits32 : Sim::TView::Bits64;
  const std::string path = Sim::KeyPath(subKey);
  if (Sim::FindKey(*w, at, path) == nullptr) return ErrorFileNotFound;
  // RegOpenKeyEx with READ_CONTROL: the list itself may refuse reading it, to anyone but the
  // key's owner, who may always read and change it.
  const auto described = w->Registry.Security.find({at, path});
  const bool owner = described != w->Registry.Security.end() &&
                     described->second.Owner == w->FileSecurity.ProcessUser;
  if (!owner && Sim::KeyListRefusal(*w, at, path, ReadControl) != ErrorSuccess)
    return ErrorAccessDenied;
  security = described != w->Registry.Security.end() ? described->second : Sim::WellKeptKey();
  return ErrorSuccess;
}
