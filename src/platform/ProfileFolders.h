// The folders Windows keeps user profiles in. A profile's account, and every process it runs
// unelevated, may change what lies below its folder, whatever the access list says; so no
// program that the service control manager runs as LocalSystem may lie there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the user profiles are listed.
inline constexpr const char* ProfileListKey =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

struct TProfileFolders {
  std::vector<std::string> Folders;  // each without a backslash at its end
  std::uint32_t Error = 0;           // the listing's refusal; 0 when it was read
};

// Returns the profile folders Windows lists (ProfileList's ProfilesDirectory, Public and
// Default, and each account's ProfileImagePath) and the process's own (USERPROFILE),
// expanded, each also as the path its links lead to. A missing ProfileList lists no folder.
TProfileFolders ListProfileFolders();

// Returns the longest of the folders that path lies in or equals, compared ordinally and
// without case; returns an empty string when it lies in none.
std::string EnclosingFolder(const std::string& path, const std::vector<std::string>& folders);
