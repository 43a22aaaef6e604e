#include "platform/ProgramLocation.h"

#include <array>
#include <cstdint>
#include <vector>

#include "os/Os.h"
#include "os/WinValues.h"
#include "platform/Exceptions.h"
#include "platform/ProfileFolders.h"
#include "platform/SysUtils.h"

namespace {

// The SIDs are Microsoft's, "Well-known SIDs" (learn.microsoft.com/windows/win32/secauthz/
// well-known-sids); TrustedInstaller's is the service SID of the TrustedInstaller service.
const std::string LocalSystem = "S-1-5-18";
const std::string Administrators = "S-1-5-32-544";
const std::string TrustedInstaller =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
const std::string Everyone = "S-1-1-0";
// Microsoft, "ImpersonateAnonymousToken function", Remarks: "Anonymous tokens do not
// include the "Everyone" Group SID unless the system default has been overridden by
// setting the HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Lsa\EveryoneIncludesAnonymous
// registry value". A denial of Everyone therefore never reaches ANONYMOUS LOGON.
const std::string AnonymousLogon = "S-1-5-7";
// CREATOR OWNER and OWNER RIGHTS are placeholders: "CREATOR OWNER ... in an inheritable ACE
// ... the system replaces this SID with the SID for the object's creator", and OWNER RIGHTS
// stands for the present owner. Microsoft does not say what the access check makes of them in
// an entry that applies to the object itself. Both are taken for the owner, which claims no
// protection that the owner rule does not already give.
const std::string CreatorOwner = "S-1-3-0";
const std::string OwnerRights = "S-1-3-4";

// The folder the refusals tell the user to copy the exe into.
const std::string ProgramFilesFolder = "C:\\Program Files\\Quiventhalmor\\";

// Returns true iff an entry of this type grants: the plain, object, callback and callback
// object kinds of winnt.h. A conditional grant may apply, so it counts as a grant. Of the
// denying kinds only the plain one is sure to apply, so only it protects.
bool Grants(std::uint8_t type) {
  return type == Win::AccessAllowedAceType || type == Win::AccessAllowedObjectAceType ||
         type == Win::AccessAllowedCallbackAceType ||
         type == Win::AccessAllowedCallbackObjectAceType;
}

// Returns the rights a grant's mask gives, its generic bits mapped as "File Security and
// Access Rights" (learn.microsoft.com/windows/win32/fileio/file-security-and-access-rights)
// maps them: to FILE_ALL_ACCESS, FILE_GENERIC_WRITE, ... A grant so counts for the most it
// may give; a denial is read without the mapping, so that it counts for the least it may deny.
std::uint32_t GrantedRights(std::uint32_t mask) {
  std::uint32_t rights = mask & 0x00FFFFFF;
  if ((mask & Win::GenericAll) != 0) rights |= Win::FileAllAccess;
  if ((mask & Win::GenericWrite) != 0) rights |= Win::FileGenericWrite;
  if ((mask & Win::GenericRead) != 0) rights |= Win::FileGenericRead;
  if ((mask & Win::GenericExecute) != 0) rights |= Win::FileGenericExecute;
  return rights;
}

enum class TLevelKind { File, Folder, Root };

struct TLevel {
  std::string Path;
  TLevelKind Kind;
  std::uint32_t Rights;  // the rights nobody else may have on it
};

// Returns the length of the path's root with its backslash ("C:\", "\\server\share\", and
// the same behind "\\?\"), or 0 for a path without a root, such as a relative one.
std::size_t RootLength(const std::string& path) {
  std::size_t at = 0;
  if (path.rfind("\\\\?\\", 0) == 0) {
    at = 4;
    if (path.compare(at, 4, "UNC\\") == 0) at += 2;  // "\\?\UNC\server\share\": from "C\"
  }
  if (path.size() >= at + 3 && path[at + 1] == ':' && path[at + 2] == '\\') return at + 3;
  if (at == 0 && path.rfind("\\\\", 0) != 0) return 0;
  // A share: two parts after the leading backslashes, each closed by one.
  std::size_t next = path.find('\\', at == 0 ? 2 : at + 2);
  if (next == std::string::npos) return 0;
  next = path.find('\\', next + 1);
  return next == std::string::npos ? 0 : next + 1;
}

std::vector<TLevel> LevelsOf(const std::string& exePath) {
  const std::size_t root = RootLength(exePath);
  std::vector<TLevel> levels;
  if (root == 0 || exePath.size() <= root) return levels;
  constexpr std::uint32_t Guard = Win::WriteDac | Win::WriteOwner;
  levels.push_back(
      {exePath, TLevelKind::File, Win::FileWriteData | Win::FileAppendData | Win::Delete | Guard});
  std::string path = exePath;
  for (bool first = true;; first = false) {
    const std::size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos || slash + 1 < root) break;
    path = slash + 1 == root ? path.substr(0, root) : path.substr(0, slash);
    const bool isRoot = path.size() == root;
    // A folder on the way may not be deleted or renamed (DELETE on it, FILE_DELETE_CHILD
    // on its parent): another one of its name would take its place. A root has no parent.
    std::uint32_t rights = Win::FileDeleteChild | Guard | (isRoot ? 0 : Win::Delete);
    // A file added beside the exe (a DLL, a new exe), or a folder: a "Quiventhalmor.exe.local"
    // folder redirects the DLLs it loads. Microsoft, "DLL/COM Redirection on Windows": "The
    // presence of a .local file is ignored if a manifest is present", and the exe has one;
    // but "Dynamic-link library redirection" names a machine-wide setting (DevOverrideEnable)
    // under which the folder counts anyway, so adding folders counts as adding files.
    if (first) rights |= Win::FileWriteData | Win::FileAppendData;
    levels.push_back({path, isRoot ? TLevelKind::Root : TLevelKind::Folder, rights});
    if (isRoot) break;
  }
  return levels;
}

struct TPrincipalName {
  const char* Sid;
  const char* German;
  const char* English;
};

constexpr TPrincipalName KnownPrincipals[] = {
    {"S-1-1-0", "Jeder", "Everyone"},
    {"S-1-5-11", "Authentifizierte Benutzer", "Authenticated Users"},
    {"S-1-5-32-545", "Benutzer", "Users"},
    {"S-1-5-4", "INTERAKTIV", "INTERACTIVE"},
    {"S-1-5-32-546", "G\xC3\xA4ste", "Guests"},
    {"S-1-5-7", "ANONYMOUS-ANMELDUNG", "ANONYMOUS LOGON"},
};

std::string PrincipalName(const std::string& sid, bool german) {
  if (sid.empty()) return german ? "ein unbekanntes Konto" : "an unknown account";
  for (const TPrincipalName& known : KnownPrincipals)
    if (sid == known.Sid)
      return std::string(german ? known.German : known.English) + " (" + sid + ")";
  return sid;
}

struct TActionWords {
  std::uint32_t Right;
  const char* GermanFile;
  const char* GermanFolder;
  const char* EnglishFile;
  const char* EnglishFolder;
};

constexpr TActionWords Actions[] = {
    {Win::FileWriteData, "die Datei \xC3\xA4ndern", "Dateien hinzuf\xC3\xBCgen", "change the file",
     "add files"},
    {Win::FileAppendData, "an die Datei anh\xC3\xA4ngen", "Ordner hinzuf\xC3\xBCgen",
     "append to the file", "add folders"},
    {Win::Delete, "die Datei l\xC3\xB6schen oder umbenennen",
     "den Ordner l\xC3\xB6schen oder umbenennen", "delete or rename the file",
     "delete or rename the folder"},
    {Win::FileDeleteChild, "darin l\xC3\xB6schen oder umbenennen",
     "darin l\xC3\xB6schen oder umbenennen", "delete or rename what is in it",
     "delete or rename what is in it"},
    {Win::WriteDac, "die Berechtigungen \xC3\xA4ndern", "die Berechtigungen \xC3\xA4ndern",
     "change the permissions", "change the permissions"},
    {Win::WriteOwner, "den Besitzer \xC3\xA4ndern", "den Besitzer \xC3\xA4ndern",
     "change the owner", "change the owner"},
    // Weighed on links alone: with it a link can be pointed elsewhere.
    {Win::FileWriteAttributes, "den Verweis umlenken", "den Verweis umlenken",
     "point the link elsewhere", "point the link elsewhere"},
};

struct TDriveWords {
  std::uint32_t Type;
  const char* German;
  const char* English;
};

constexpr TDriveWords DriveKinds[] = {
    {Win::DriveRemovable, "Wechseldatentr\xC3\xA4ger", "a removable drive"},
    {Win::DriveRemote, "Netzlaufwerk", "a network drive"},
    {Win::DriveCdrom, "CD-ROM-Laufwerk", "a CD-ROM drive"},
    {Win::DriveRamdisk, "RAM-Disk", "a RAM disk"},
    {Win::DriveNoRootDir, "kein eingeh\xC3\xA4ngtes Laufwerk", "no mounted drive"},
};

std::string DriveKind(std::uint32_t type, bool german) {
  for (const TDriveWords& words : DriveKinds)
    if (words.Type == type) return german ? words.German : words.English;
  return german ? "Laufwerk unbekannter Art" : "a drive of unknown kind";
}

bool IsShare(const std::string& path) {
  return path.rfind("\\\\", 0) == 0 && path.rfind("\\\\?\\", 0) != 0;
}

std::string ActionText(const TLocationProblem& problem, bool german) {
  for (const TActionWords& words : Actions)
    if (words.Right == problem.Right)
      return german ? (problem.IsFile ? words.GermanFile : words.GermanFolder)
                    : (problem.IsFile ? words.EnglishFile : words.EnglishFolder);
  return std::to_string(problem.Right);
}

// The accounts a LocalSystem service's program may be changed by: SYSTEM, Administrators
// (in LocalSystem's token) and TrustedInstaller (which owns Windows' own folders), and the
// SID the system gives LocalSystem, which differs from S-1-5-18 only under Wine. /install,
// the start and /status all weigh for that account, whoever runs them: an administrator's
// own SID is carried by every unelevated process of that administrator too.
class TTrust {
 public:
  TTrust() {
    if (Os::GetLocalSystemSid(FLocalSystem) != Win::ErrorSuccess) FLocalSystem.clear();
  }

  bool Trusted(const std::string& sid) const {
    return !sid.empty() && (sid == LocalSystem || sid == Administrators ||
                            sid == TrustedInstaller || sid == FLocalSystem);
  }

  // Returns the first principal outside the trusted ones that the access list lets have
  // `right`. Windows grants or denies a right by the first entry in order that names it for
  // one of the caller's SIDs ("How DACLs Control Access to an Object",
  // learn.microsoft.com/windows/win32/secauthz/how-dacls-control-access-to-an-object). A
  // denial before the grant surely reaches every member of the granted SID only when it
  // names that SID itself or Everyone, so only such denials count.
  std::optional<std::string> Holder(const Os::TFileSecurity& security, std::uint32_t right) const {
    // "Null DACLs and Empty DACLs" (learn.microsoft.com/windows/win32/secauthz/null-dacls-
    // and-empty-dacls): "A null DACL grants full access to any user that requests it".
    if (!security.HasDacl) return Everyone;
    const auto& dacl = security.Dacl;
    for (std::size_t i = 0; i < dacl.size(); ++i) {
      const Os::TAccessEntry& grant = dacl[i];
      if ((grant.Flags & Win::InheritOnlyAce) != 0 || !Grants(grant.Type)) continue;
      if ((GrantedRights(grant.Mask) & right) == 0) continue;
      const std::string sid = Resolved(grant.Sid, security.Owner);
      if (Trusted(sid)) continue;
      bool denied = false;
      for (std::size_t j = 0; j < i && !denied; ++j) {
        const Os::TAccessEntry& deny = dacl[j];
        denied = deny.Type == Win::AccessDeniedAceType && (deny.Flags & Win::InheritOnlyAce) == 0 &&
                 (deny.Mask & right) != 0 && !sid.empty() &&
                 (Resolved(deny.Sid, security.Owner) == sid ||
                  (deny.Sid == Everyone && sid != AnonymousLogon));
      }
      if (!denied) return sid;
    }
    return std::nullopt;
  }

 private:
  static std::string Resolved(const std::string& sid, const std::string& owner) {
    return sid == CreatorOwner || sid == OwnerRights ? owner : sid;
  }

  std::string FLocalSystem;
};

}  // namespace

namespace {

bool IsDriveLetterPath(const std::string& path) {
  const char letter = static_cast<char>(path.empty() ? 0 : path[0] | 0x20);
  return path.size() >= 3 && letter >= 'a' && letter <= 'z' && path[1] == ':' && path[2] == '\\';
}

// Returns GetFinalPathNameByHandleW's form as a plain path: "\\?\C:\x" as "C:\x",
// "\\?\UNC\s\x" as "\\s\x". A volume without a letter stays "\\?\Volume{...}\x".
std::string PlainForm(const std::string& finalPath) {
  if (finalPath.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + finalPath.substr(8);
  if (finalPath.rfind("\\\\?\\", 0) == 0 && IsDriveLetterPath(finalPath.substr(4)))
    return finalPath.substr(4);
  return finalPath;
}

// Microsoft, [MS-FSA] 2.1.5.10.37 FSCTL_SET_REPARSE_POINT: "If (Open.GrantedAccess &
// (FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES)) == 0, the operation MUST be failed with
// STATUS_ACCESS_DENIED." Whoever has either right on a link may point it elsewhere.
constexpr std::uint32_t RepointRights = Win::FileWriteData | Win::FileWriteAttributes;

// Returns the problem of a principal outside the trusted accounts that owns the level, or
// has one of rights on it, by the security read of it.
std::optional<TLocationProblem> ProblemOf(const TTrust& trust, const TLevel& level,
                                          const Os::TFileSecurity& security, std::uint32_t rights) {
  using TKind = TLocationProblem::TKind;
  const bool isFile = level.Kind == TLevelKind::File;
  // Microsoft, "Owner of a New Object" (learn.microsoft.com/windows/win32/secauthz/
  // owner-of-a-new-object): "An object's owner implicitly has WRITE_DAC access to the
  // object." OWNER RIGHTS entries can narrow that; they are not weighed, which claims no
  // protection.
  if (!trust.Trusted(security.Owner))
    return TLocationProblem{TKind::Owner, level.Path, isFile, security.Owner, 0, 0};
  for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
    if ((rights & bit) == 0) continue;
    if (const auto holder = trust.Holder(security, bit))
      return TLocationProblem{TKind::Right, level.Path, isFile, *holder, bit, 0};
  }
  return std::nullopt;
}

// Checks the permissions and owners on each level of a path with a drive letter: what the
// level leads to, and, where the level is a link, the link itself, which whoever may change
// or replace it can point elsewhere.
std::optional<TLocationProblem> FindProblemOnLevels(const std::vector<TLevel>& levels) {
  using TKind = TLocationProblem::TKind;
  const TTrust trust;
  for (const TLevel& level : levels) {
    const bool isFile = level.Kind == TLevelKind::File;
    Os::TFileSecurity security;
    if (const std::uint32_t code = Os::GetFileSecurity(level.Path, security); code != 0)
      return TLocationProblem{TKind::Unreadable, level.Path, isFile, {}, 0, code};
    if (auto problem = ProblemOf(trust, level, security, level.Rights)) return problem;
    bool isLink = false;
    if (const std::uint32_t code = Os::GetLinkSecurity(level.Path, isLink, security); code != 0)
      return TLocationProblem{TKind::Unreadable, level.Path, isFile, {}, 0, code};
    if (!isLink) continue;
    if (auto problem = ProblemOf(trust, level, security, level.Rights | RepointRights))
      return problem;
  }
  return std::nullopt;
}

// Returns the problem of a path that does not lie on a fixed drive with a letter. A share's
// permissions are the server's, naming its own accounts, and a volume path
// without a letter is one whose root the walk up from the file does not reach: both are
// refused, as is every drive that is not fixed. Microsoft, "GetDriveTypeW function":
// "DRIVE_FIXED The drive has fixed media; for example, a hard disk drive or flash drive";
// "DRIVE_REMOVABLE The drive has removable media; for example, a floppy drive, thumb
// drive, or flash card reader" (one that may have been changed on another computer);
// "DRIVE_REMOTE The drive is a remote (network) drive". The kind is asked of the volume
// that holds the path, not of its drive letter's: a volume mounted in a folder of C: is a
// drive of its own kind ("GetVolumePathNameW function": "returns the root of the volume
// where the end point of the specified path is located").
std::optional<TLocationProblem> DriveProblem(const std::string& path) {
  using TKind = TLocationProblem::TKind;
  if (!IsDriveLetterPath(path))
    return TLocationProblem{TKind::NotDriveLetter, path, true, {}, 0, 0};
  std::string volume;
  if (const std::uint32_t code = Os::GetVolumePath(path, volume); code != 0)
    return TLocationProblem{TKind::Unresolved, path, true, {}, 0, code};
  if (const std::uint32_t type = Os::GetDriveType(volume); type != Win::DriveFixed)
    return TLocationProblem{TKind::NotFixedDrive, volume, false, {}, 0, 0, type};
  return std::nullopt;
}

// Returns the problem of a path in a user profile. A profile's account may change what lies
// in it, and so may every process it runs without elevation: an administrator's own
// Downloads is written by its browser. No grant on the way says otherwise, so the folder
// itself refuses.
std::optional<TLocationProblem> ProfileProblem(const std::vector<std::string>& paths) {
  using TKind = TLocationProblem::TKind;
  const TProfileFolders profiles = ListProfileFolders();
  if (profiles.Error != 0)
    return TLocationProblem{TKind::NoProfileList, ProfileListKey, false, {}, 0, profiles.Error};
  for (const std::string& path : paths)
    if (std::string folder = EnclosingFolder(path, profiles.Folders); !folder.empty())
      return TLocationProblem{TKind::InProfile, std::move(folder), false, {}, 0, 0};
  return std::nullopt;
}

}  // namespace

// Microsoft, "GetFinalPathNameByHandleW function", Remarks: "A final path is the path that
// is returned when a path is fully resolved. For example, for a symbolic link named
// "C:\tmp\mydir" that points to "D:\yourdir", the final path would be "D:\yourdir"." The
// service control manager opens the path it is given and the permissions are read through
// the same links, so a link on the way would have the check look at one place while others
// change the place it leads to: the final path is checked, and registered, instead.
TProgramLocation CheckProgramLocation(const std::string& exePath) {
  using TKind = TLocationProblem::TKind;
  TProgramLocation location{exePath, std::nullopt};
  if (RootLength(exePath) == 0) {
    location.Problem = TLocationProblem{TKind::NoFullPath, exePath, true, {}, 0, 0};
    return location;
  }
  // The path as given is checked first: a share stays a share to whoever starts it, wherever
  // the system says it leads (Wine gives a share's files a drive's path).
  if ((location.Problem = DriveProblem(PlainForm(exePath)))) return location;
  std::string finalPath;
  if (const std::uint32_t code = Os::GetFinalPath(exePath, finalPath); code != 0) {
    location.Problem = TLocationProblem{TKind::Unresolved, exePath, true, {}, 0, code};
    return location;
  }
  location.FinalPath = PlainForm(finalPath);
  if ((location.Problem = DriveProblem(location.FinalPath))) return location;
  const std::vector<TLevel> levels = LevelsOf(location.FinalPath);
  location.Problem = levels.empty()
                         ? TLocationProblem{TKind::NoFullPath, location.FinalPath, true, {}, 0, 0}
                         : FindProblemOnLevels(levels);
  if (!location.Problem)
    location.Problem = ProfileProblem({PlainForm(exePath), location.FinalPath});
  return location;
}

std::optional<TLocationProblem> FindStartProblem(const std::string& exePath) {
  const TProgramLocation location = CheckProgramLocation(exePath);
  if (location.Problem) return location.Problem;
  const std::string path = PlainForm(exePath);
  if (Os::EqualsOrdinalIgnoreCase(path, location.FinalPath)) return std::nullopt;
  return FindProblemOnLevels(LevelsOf(path));
}

std::string FinalProgramPath(const std::string& exePath) {
  std::string finalPath;
  if (RootLength(exePath) == 0 || Os::GetFinalPath(exePath, finalPath) != 0) return exePath;
  return PlainForm(finalPath);
}

std::optional<TLocationProblem> FindLocationProblem(const std::string& exePath) {
  return CheckProgramLocation(exePath).Problem;
}

std::optional<std::string> StartRefusal() {
  const auto problem = FindStartProblem(Os::GetModuleFileName());
  if (!problem) return std::nullopt;
  return GermanReason(*problem);
}

std::string StartRecoveryAdvice(const std::string& serviceName) {
  return "Fix the folder's permissions, or reinstall into C:\\Program Files\\Quiventhalmor; then, "
         "as an administrator, set automatic start again and start it (sc config " +
         serviceName + " start= auto and sc start " + serviceName + ").";
}

namespace {

using TReasonText = std::string (*)(const TLocationProblem&);

// One kind of problem in both languages: German for the installation's dialog and the
// service's entry, English for /status.
struct TReasonWords {
  TLocationProblem::TKind Kind;
  TReasonText German;
  TReasonText English;
};

using TKind = TLocationProblem::TKind;
using TProblem = TLocationProblem;

const TReasonWords Reasons[] = {
    {TKind::NoFullPath,
     [](const TProblem& p) {
       return FormatText("Kein vollst\xC3\xA4ndiger Programmpfad: '%s'", {p.Path});
     },
     [](const TProblem& p) { return p.Path + " is no full path"; }},
    {TKind::Unreadable,
     [](const TProblem& p) {
       return FormatText("Berechtigungen von '%s' nicht lesbar: %s",
                         {p.Path, SysErrorMessage(p.Error)});
     },
     [](const TProblem& p) {
       return "the permissions of " + p.Path + " could not be read (error " +
              std::to_string(p.Error) + ")";
     }},
    {TKind::Unresolved,
     [](const TProblem& p) {
       return FormatText("Speicherort von '%s' nicht feststellbar: %s",
                         {p.Path, SysErrorMessage(p.Error)});
     },
     [](const TProblem& p) {
       return "where " + p.Path + " leads could not be found (error " + std::to_string(p.Error) +
              ")";
     }},
    {TKind::NotDriveLetter,
     [](const TProblem& p) {
       return FormatText(
           IsShare(p.Path) ? "Unsicherer Speicherort '%s': Netzwerkfreigabe, kein lokales Laufwerk"
                           : "Unsicherer Speicherort '%s': kein Pfad mit Laufwerksbuchstaben",
           {p.Path});
     },
     [](const TProblem& p) {
       return p.Path + (IsShare(p.Path) ? " is on a network share, not a local drive"
                                        : " has no drive letter");
     }},
    {TKind::NotFixedDrive,
     [](const TProblem& p) {
       return FormatText("Unsicherer Speicherort '%s': %s, kein festes Laufwerk",
                         {p.Path, DriveKind(p.DriveType, true)});
     },
     [](const TProblem& p) {
       return p.Path + " is " + DriveKind(p.DriveType, false) + ", not a fixed drive";
     }},
    {TKind::Owner,
     [](const TProblem& p) {
       return FormatText("Unsicherer Speicherort '%s': Besitzer ist %s",
                         {p.Path, PrincipalName(p.Sid, true)});
     },
     [](const TProblem& p) { return p.Path + " is owned by " + PrincipalName(p.Sid, false); }},
    {TKind::Right,
     [](const TProblem& p) {
       return FormatText("Unsicherer Speicherort '%s': %s darf %s",
                         {p.Path, PrincipalName(p.Sid, true), ActionText(p, true)});
     },
     [](const TProblem& p) {
       return p.Path + ": " + PrincipalName(p.Sid, false) + " may " + ActionText(p, false);
     }},
    {TKind::InProfile,
     [](const TProblem& p) {
       return FormatText(
           "Unsicherer Speicherort '%s': Benutzerprofil; die exe zuerst nach '%s' kopieren",
           {p.Path, ProgramFilesFolder});
     },
     [](const TProblem& p) {
       return p.Path + " is a user profile, which its user may change; copy the exe into " +
              ProgramFilesFolder + " first";
     }},
    {TKind::NoProfileList,
     [](const TProblem& p) {
       return FormatText("Benutzerprofile nicht lesbar (HKLM\\%s): %s",
                         {p.Path, SysErrorMessage(p.Error)});
     },
     [](const TProblem& p) {
       return "the user profiles could not be read from HKLM\\" + p.Path + " (error " +
              std::to_string(p.Error) + ")";
     }},
};

// Every kind has its row: a kind without one is a fault of this table, and says so.
const TReasonWords& ReasonOf(TKind kind) {
  for (const TReasonWords& reason : Reasons)
    if (reason.Kind == kind) return reason;
  throw EUnsafeLocation("no words for location problem " + std::to_string(static_cast<int>(kind)));
}

}  // namespace

std::string GermanReason(const TLocationProblem& problem) {
  return ReasonOf(problem.Kind).German(problem);
}

std::string EnglishReason(const TLocationProblem& problem) {
  return ReasonOf(problem.Kind).English(problem);
}
