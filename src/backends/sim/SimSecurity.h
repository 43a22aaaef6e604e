// The simulated file system's security: the owner and access list of each path a test
// describes, the volumes, the account the process runs as and its environment.
#pragma once

#include <cstdint>
#include <map>
#include <set>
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

// The SID a LocalSystem service's token carries as its user: S-1-5-18 unless told, the
// prefix's one account to play Wine.
void SetLocalSystemAccount(const std::string& sid);

// A link (symbolic link, junction or mount point) at path, any letter case, that leads to
// target: GetFinalPath gives every path at or below it as below target. Targets are
// followed in turn, as far as links lead. A path on no link is final as it stands.
void SetLink(const std::string& path, const std::string& target);

// What GetLinkSecurity answers for the link at path (any letter case), its own descriptor.
// A link nobody described reads as a well-kept one.
void SetLinkSecurity(const std::string& path, const Os::TFileSecurity& security);

// What GetDriveType answers for the root ("E:\\", any letter case); a drive letter's root
// nobody described is a fixed drive, any other root none at all.
void SetDriveType(const std::string& rootPath, std::uint32_t type);

// A volume mounted in the folder at path (any letter case), of the drive kind type:
// GetVolumePath gives that folder, with its backslash, for every path at or below it, and
// GetDriveType answers type for that root.
void SetMountedVolume(const std::string& path, std::uint32_t type);

// A variable of the process's environment, as ExpandEnvironmentText finds it; SystemDrive
// (C:), SystemRoot and windir (C:\Windows) are set unless told.
void SetEnvironment(const std::string& name, const std::string& value);

// ---- State -------------------------------------------------------------------------

struct TFileSecurityTable {
  std::map<std::string, Os::TFileSecurity> ByPath;  // upper-case path
  std::string ProcessUser = "S-1-5-21-1004336348-1177238915-682003330-1001";
  std::string LocalSystemAccount = SidSystem;
  std::map<std::string, std::string> Links;               // upper-case path: its target
  std::map<std::string, Os::TFileSecurity> LinkSecurity;  // upper-case path of a link
  std::map<std::string, std::uint32_t> DriveTypes;        // upper-case root
  std::set<std::string> MountFolders;                     // upper-case, with the backslash
  std::map<std::string, std::string> Environment = {
      {"SYSTEMDRIVE", "C:"}, {"SYSTEMROOT", "C:\\Windows"}, {"WINDIR", "C:\\Windows"}};
};

}  // namespace Sim
