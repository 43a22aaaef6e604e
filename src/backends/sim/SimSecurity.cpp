// The simulated file security: descriptors as a test describes them, read the way
// GetNamedSecurityInfoW gives them.
#include <algorithm>
#include <cctype>

#include "backends/sim/SimWorld.h"

namespace Sim {

namespace {

using namespace Win;

Os::TFileSecurity WellKept() {
  constexpr std::uint8_t Inherit = ObjectInheritAce | ContainerInheritAce;
  return {SidAdministrators,
          true,
          {{AccessAllowedAceType, Inherit, FileAllAccess, SidSystem},
           {AccessAllowedAceType, Inherit, FileAllAccess, SidAdministrators},
           {AccessAllowedAceType, Inherit, FileGenericReadExecute, SidUsers}}};
}

// Returns the path with the longest link it lies on replaced by that link's target, again
// until no link is left on it; a loop of links ends after as many rounds as there are links.
// The links a path lies on are each other's prefixes, so the last of them in the map's order
// is the longest.
std::string Followed(const TFileSecurityTable& table, std::string path) {
  for (std::size_t round = 0; round <= table.Links.size(); ++round) {
    const std::string upper = Upper(path);
    const auto on = std::find_if(table.Links.rbegin(), table.Links.rend(), [&](const auto& link) {
      const std::size_t n = link.first.size();
      return upper.rfind(link.first, 0) == 0 && (upper.size() == n || upper[n] == '\\');
    });
    if (on == table.Links.rend()) return path;
    path = on->second + path.substr(on->first.size());
  }
  return path;
}

}  // namespace

void SetFileSecurity(const std::string& path, const Os::TFileSecurity& security) {
  TLockedWorld()->FileSecurity.ByPath[Upper(path)] = security;
}

void SetProcessUser(const std::string& sid) { TLockedWorld()->FileSecurity.ProcessUser = sid; }

void SetLocalSystemAccount(const std::string& sid) {
  TLockedWorld()->FileSecurity.LocalSystemAccount = sid;
}

void SetLink(const std::string& path, const std::string& target) {
  TLockedWorld()->FileSecurity.Links[Upper(path)] = target;
}

void SetLinkSecurity(const std::string& path, const Os::TFileSecurity& security) {
  TLockedWorld()->FileSecurity.LinkSecurity[Upper(path)] = security;
}

void SetDriveType(const std::string& rootPath, std::uint32_t type) {
  TLockedWorld()->FileSecurity.DriveTypes[Upper(rootPath)] = type;
}

}  // namespace Sim

std::uint32_t Os::GetFileSecurity(const std::string& path, TFileSecurity& security) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::GetFileSecurity, path);
  security = {};
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::GetFileSecurity, path)) return fault;
  const auto& table = w->FileSecurity.ByPath;
  const auto it = table.find(Sim::Upper(path));
  security = it != table.end() ? it->second : Sim::WellKept();
  return Win::ErrorSuccess;
}

std::uint32_t Os::GetLinkSecurity(const std::string& path, bool& isLink, TFileSecurity& security) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::GetLinkSecurity, path);
  isLink = false;
  security = {};
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::GetLinkSecurity, path)) return fault;
  const std::string upper = Sim::Upper(path);
  if (w->FileSecurity.Links.count(upper) == 0) return Win::ErrorSuccess;
  isLink = true;
  const auto& table = w->FileSecurity.LinkSecurity;
  const auto it = table.find(upper);
  security = it != table.end() ? it->second : Sim::WellKept();
  return Win::ErrorSuccess;
}

// Gives the path in the form GetFinalPathNameByHandleW gives: behind "\\?\", a share's as
// "\\?\UNC\...".
std::uint32_t Os::GetFinalPath(const std::string& path, std::string& finalPath) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::GetFinalPath, path);
  finalPath.clear();
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::GetFinalPath, path)) return fault;
  const std::string followed = Sim::Followed(w->FileSecurity, path);
  if (followed.rfind("\\\\?\\", 0) == 0)
    finalPath = followed;
  else if (followed.rfind("\\\\", 0) == 0)
    finalPath = "\\\\?\\UNC\\" + followed.substr(2);
  else
    finalPath = "\\\\?\\" + followed;
  return Win::ErrorSuccess;
}

// Microsoft, "GetDriveTypeW function", lpRootPathName: "The root directory for the drive. A
// trailing backslash is required."; DRIVE_NO_ROOT_DIR: "The root path is invalid; for
// example, there is no volume mounted at the specified path." A folder that is no mount
// point is no root either.
std::uint32_t Os::GetDriveType(const std::string& rootPath) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::GetDriveType, rootPath);
  const auto& types = w->FileSecurity.DriveTypes;
  if (const auto it = types.find(Sim::Upper(rootPath)); it != types.end()) return it->second;
  const bool letter = rootPath.size() == 3 &&
                      std::isalpha(static_cast<unsigned char>(rootPath[0])) &&
                      rootPath.compare(1, 2, ":\\") == 0;
  return letter ? Win::DriveFixed : Win::DriveNoRootDir;
}

std::uint32_t Os::GetProcessUserSid(std::string& sid) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::GetProcessUserSid, {});
  sid.clear();
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::GetProcessUserSid, {})) return fault;
  sid = w->FileSecurity.ProcessUser;
  return Win::ErrorSuccess;
}

std::uint32_t Os::GetLocalSystemSid(std::string& sid) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::GetLocalSystemSid, {});
  sid.clear();
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::GetLocalSystemSid, {})) return fault;
  sid = w->FileSecurity.LocalSystemAccount;
  return Win::ErrorSuccess;
}
