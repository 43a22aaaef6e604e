// The simulated file system's security: the owner and access list of each path a test
// describes, and the account the process runs as.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "os/Os.h"

namespace Sim {

// Well-known SIDs, for the tests' tables.
inline const std::string SidSystem = "S-1-5-18";
inline const std::string SidAdministrators = "S-1-5-32-544";
inline const std::string SidUsers = "S-1-5-32-545";
inline const std::string SidAuthenticatedUsers = "S-1-5-11";
inline const std::string SidEveryone = "S-1-1-0";
inline const std::string SidInteractive = "S-1-5-4";
inline const std::string SidCreatorOwner = "S-1-3-0";
inline const std::string SidTrustedInstaller =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
inline const std::string SidAllApplicationPackages = "S-1-15-2-1";

// ---- Knobs -------------------------------------------------------------------------

// What GetFileSecurity answers for the path (any letter case). A path no test described
// reads as a well-kept one: owned by Administrators, changed only by SYSTEM and
// Administrators, read by Users.
void SetFileSecurity(const std::string& path, const Os::TFileSecurity& security);

// The SID of the account the process runs as; an administrator's of this machine unless told.
void SetProcessUser(const std::string& sid);

// A link (symbolic link, junction or mount point) at path, any letter case, that leads to
// target: GetFinalPath gives every path at or below it as below target. Targets are
// followed in turn, as far as links lead. A path on no link is final as it stands.
void SetLink(const std::string& path, const std::string& target);

// What GetDriveType answers for the root ("E:\\", any letter case); a drive letter's root
// nobody described is a fixed drive, any other root none at all.
void SetDriveType(const std::string& rootPath, std::uint32_t type);

// ---- State -------------------------------------------------------------------------

struct TFileSecurityTable {
  std::map<std::string, Os::TFileSecurity> ByPath;  // upper-case path
  std::string ProcessUser = "S-1-5-21-1004336348-1177238915-682003330-1001";
  std::map<std::string, std::string> Links;         // upper-case path: its target
  std::map<std::string, std::uint32_t> DriveTypes;  // upper-case root
};

}  // namespace Sim
