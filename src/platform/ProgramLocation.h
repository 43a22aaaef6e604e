// Whether anyone but the accounts trusted with it can change what the service control
// manager will run as LocalSystem: the program file, the folder it lies in, and every
// folder above that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Why a program's location is not safe for a LocalSystem service.
struct TLocationProblem {
  enum class TKind {
    NoFullPath,      // the path names no drive or share
    Unreadable,      // Path's permissions could not be read: Error
    Unresolved,      // where Path leads could not be found: Error
    NotDriveLetter,  // Path, where the program really lies, is a share's or has no drive letter
    NotFixedDrive,   // Path is the root of a drive of the kind DriveType, not a fixed one
    Owner,           // Sid, not a trusted account, owns Path
    Right,           // Sid may have Right (one bit, winnt.h) on Path
    InProfile,       // the program lies in the user profile folder Path
    NoProfileList,   // the user profiles' list could not be read: Error
  };
  TKind Kind = TKind::NoFullPath;
  std::string Path;
  bool IsFile = false;  // Path is the program itself, not a folder
  std::string Sid;      // empty: an owner or entry without a SID
  std::uint32_t Right = 0;
  std::uint32_t Error = 0;
  std::uint32_t DriveType = 0;  // Win::DriveRemovable, ...
};

// The program as the service control manager would find it, and what is wrong there.
struct TProgramLocation {
  // Where exePath leads once every link on it is followed, as "C:\..."; exePath itself
  // when that could not be found. This is the path to register: the one that was checked.
  std::string FinalPath;
  std::optional<TLocationProblem> Problem;
};

// Finds the first problem of the program at exePath for the account the service runs as,
// LocalSystem, whoever asks. A problem is a principal other than SYSTEM, Administrators and
// TrustedInstaller that may change the file, add a file beside it, delete or rename a folder
// on the way to it, or change an owner or the permissions on that way; such a principal
// owning one of them; a permission there that cannot be read; a program that does not
// really lie on a fixed drive with a letter; or a program in a user profile's folder
// (ProfileFolders.h), whatever the permissions say. All of it is checked on the final path,
// where the links lead.
TProgramLocation CheckProgramLocation(const std::string& exePath);

// Runs CheckProgramLocation, then the same rules on the path as it was started or is
// registered, wherever its links lead: a folder on that path that others may change can be
// swapped for a link elsewhere. The start by the service control manager and /status check
// with this.
std::optional<TLocationProblem> FindStartProblem(const std::string& exePath);

// Returns where exePath leads once every link on it is followed, as "C:\..." or
// "\\server\..."; exePath itself when that could not be found.
std::string FinalProgramPath(const std::string& exePath);

// Returns CheckProgramLocation's problem alone; empty when there is none.
std::optional<TLocationProblem> FindLocationProblem(const std::string& exePath);

// Returns why the service refuses to start from its own program's location (a folder
// loosened since /install, say), as the one error entry says it; empty when it is safe.
std::optional<std::string> StartRefusal();

// Returns how to recover from a refused start, for the entry and /status alike.
std::string StartRecoveryAdvice(const std::string& serviceName);

// Returns the problem in German, naming the path and why, for the installation's error dialog
// and the service's entry.
std::string GermanReason(const TLocationProblem& problem);
// Returns the same in English, for /status: "C:\Tools: Authenticated Users (S-1-5-11) may add
// files".
std::string EnglishReason(const TLocationProblem& problem);
