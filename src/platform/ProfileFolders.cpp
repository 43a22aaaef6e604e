#include "platform/ProfileFolders.h"

#include "os/Os.h"
#include "os/WinValues.h"
#include "platform/ProgramLocation.h"

namespace {

constexpr std::uint32_t ReadAccess = Win::KeyRead | Win::KeyWow64_64Key;

// Returns the folder that a profile's value names, with its %...% expanded
// (ProfilesDirectory is a REG_EXPAND_SZ, "%SystemDrive%\Users") and no backslash at its
// end. Returns an empty string when the value is missing or holds no full path.
std::string FolderOf(const Os::TRegKey& key, const char* name) {
  std::string text;
  std::string expanded;
  if (Os::QueryRegistryText(key, name, text) != Win::ErrorSuccess ||
      Os::ExpandEnvironmentText(text, expanded) != Win::ErrorSuccess)
    return {};
  while (expanded.size() > 3 && expanded.back() == '\\') expanded.pop_back();
  return expanded.size() >= 3 ? expanded : std::string();
}

void Add(std::vector<std::string>& folders, const std::string& folder) {
  if (folder.empty()) return;
  folders.push_back(folder);
  // A profile moved with a link is changed where the link leads.
  if (const std::string final = FinalProgramPath(folder); final != folder) folders.push_back(final);
}

}  // namespace

// Microsoft, "GetProfilesDirectoryW function": it "Retrieves the path to the root directory
// where user profiles are stored" ("C:\Users" in its example), and the unattend setting
// ProfilesDirectory "Specifies the path to the user profile folder (typically C:\Users)",
// stored as ProfileList's ProfilesDirectory. No page of Microsoft's found here says that a
// profile may lie elsewhere, with its path as ProfileImagePath under its account's SID in
// that list; the list is read as Windows keeps it, with Public and Default beside it. The
// process's own profile, as its environment's USERPROFILE gives it, is named as well, in
// case it lies in no folder of the list.
TProfileFolders ListProfileFolders() {
  TProfileFolders result;
  std::string own;
  if (Os::ExpandEnvironmentText("%USERPROFILE%", own) == Win::ErrorSuccess &&
      own.find('%') == std::string::npos)
    Add(result.Folders, own);
  Os::TRegKey list;
  if (const std::uint32_t code =
          Os::OpenRegistryKey(Win::HkeyLocalMachine, ProfileListKey, ReadAccess, list);
      code != Win::ErrorSuccess) {
    if (code != Win::ErrorFileNotFound) result.Error = code;
    return result;
  }
  for (const char* name : {"ProfilesDirectory", "Public", "Default"})
    Add(result.Folders, FolderOf(list, name));
  std::vector<std::string> accounts;
  if (const std::uint32_t code = Os::ListRegistrySubKeys(list, accounts);
      code != Win::ErrorSuccess) {
    result.Error = code;
    return result;
  }
  for (const std::string& account : accounts) {
    Os::TRegKey profile;
    const std::uint32_t code = Os::OpenRegistryKey(
        Win::HkeyLocalMachine, std::string(ProfileListKey) + "\\" + account, ReadAccess, profile);
    if (code == Win::ErrorFileNotFound) continue;  // gone since it was listed
    if (code != Win::ErrorSuccess) {
      result.Error = code;
      return result;
    }
    Add(result.Folders, FolderOf(profile, "ProfileImagePath"));
  }
  return result;
}

std::string EnclosingFolder(const std::string& path, const std::vector<std::string>& folders) {
  std::string longest;
  for (const std::string& folder : folders) {
    const std::size_t n = folder.size();
    const bool inside = path.size() >= n && (path.size() == n || path[n] == '\\') &&
                        Os::EqualsOrdinalIgnoreCase(path.substr(0, n), folder);
    if (inside && n > longest.size()) longest = folder;
  }
  return longest;
}
