// The folders Windows keeps user profiles in: below any of them the account of that profile,
// and the processes it runs unelevated, may change what lies there, whatever the access list
// says, so no program the service control manager runs as LocalSystem may lie there.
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

// The profile folders Windows lists (ProfileList's ProfilesDirectory, Public and Default, and
// each account's ProfileImagePath) and the process's own (USERPROFILE), expanded, each also
// where its links lead. A missing ProfileList lists none.
TProfileFolders ListProfileFolders();

// The longest of the folders that path lies in, or is, compared ordinally without case;
// empty when it lies in none.
std::string EnclosingFolder(const std::string& path, const std::vector<std::string>& folders);
