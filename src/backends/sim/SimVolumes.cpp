// The simulated volumes and the process's environment: where a path's volume is mounted,
// and the variables a text's %NAME% stands for.
#include "backends/sim/SimWorld.h"

namespace Sim {

void SetMountedVolume(const std::string& path, std::uint32_t type) {
  std::string folder = Upper(path);
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  TLockedWorld w;
  w->FileSecurity.MountFolders.insert(folder);
  w->FileSecurity.DriveTypes[folder] = type;
}

void SetEnvironment(const std::string& name, const std::string& value) {
  TLockedWorld()->FileSecurity.Environment[Upper(name)] = value;
}

}  // namespace Sim

// Microsoft, "GetVolumePathNameW function", Remarks: "If a specified path is passed,
// GetVolumePathName returns the path to the volume mount point, which means that it returns
// the root of the volume where the end point of the specified path is located. For example,
// assume that you have volume D mounted at C:\Mnt\Ddrive and volume E mounted at
// "C:\Mnt\Ddrive\Mnt\Edrive". Also assume that you have a file with the path
// "E:\Dir\Subdir\MyFile". If you pass "C:\Mnt\Ddrive\Mnt\Edrive\Dir\Subdir\MyFile" to
// GetVolumePathName, it returns the path "C:\Mnt\Ddrive\Mnt\Edrive\"." A share's root is
// "\\server\share\". lpszFileName: "If you specify a relative directory or file name without a
// volume qualifier, GetVolumePathName returns the drive letter of the boot volume" (C: here);
// "If this parameter is an empty string, "", the function fails but the last error is set to
// ERROR_SUCCESS", which the boundary gives as ERROR_INVALID_NAME.
std::uint32_t Os::GetVolumePath(const std::string& path, std::string& volumePath) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::GetVolumePath, path);
  volumePath.clear();
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::GetVolumePath, path)) return fault;
  const std::string upper = Sim::Upper(path) + "\\";
  if (path.rfind("\\\\", 0) == 0 && path.rfind("\\\\?\\", 0) != 0) {
    const std::size_t server = path.find('\\', 2);
    const std::size_t share = server == std::string::npos ? server : path.find('\\', server + 1);
    if (server == std::string::npos || server + 1 >= path.size()) return Win::ErrorInvalidName;
    volumePath = (share == std::string::npos ? path : path.substr(0, share)) + "\\";
    return Win::ErrorSuccess;
  }
  if (path.empty()) return Win::ErrorInvalidName;
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') {
    volumePath = "C:\\";
    return Win::ErrorSuccess;
  }
  volumePath = path.substr(0, 3);
  // Of the mount folders below the root that the path lies in, the longest wins.
  for (const std::string& folder : w->FileSecurity.MountFolders)
    if (upper.rfind(folder, 0) == 0 && folder.size() > volumePath.size())
      volumePath = path.substr(0, folder.size() - 1) + "\\";
  return Win::ErrorSuccess;
}

// Microsoft, "ExpandEnvironmentStringsW function", lpSrc: "Each %-enclosed string is replaced
// with the value of the environment variable"; "If the name is not found, the %variableName%
// portion is left unexpanded." Names are looked up in any letter case, as the environment's.
std::uint32_t Os::ExpandEnvironmentText(const std::string& text, std::string& expanded) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::ExpandEnvironment, text);
  expanded.clear();
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::ExpandEnvironment, text))
    return fault;
  const auto& environment = w->FileSecurity.Environment;
  std::string result;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = text.find('%', at);
    const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) break;
    const auto it = environment.find(Sim::Upper(text.substr(open + 1, close - open - 1)));
    result += text.substr(at, open - at);
    result += it == environment.end() ? text.substr(open, close + 1 - open) : it->second;
    at = close + 1;
  }
  expanded = result + text.substr(at);
  return Win::ErrorSuccess;
}
