// File security and the process's account, read as the system keeps them. No logic here,
// only the Windows form of the boundary: what the descriptor holds goes up as it is.
#include <vector>

#include "backends/win32/LocalMemory.h"
#include "backends/win32/Text.h"
#include "backends/win32/Win32Include.h"
#include "os/Os.h"
// After <windows.h>, which these need.
#include <aclapi.h>
#include <sddl.h>

namespace Os {
namespace {

// The process's token and a file opened for its name, owned as every handle of the boundary
// is (os/Handle.h); CloseHandle closes either.
struct TKernelHandleTraits {
  static void Close(Handle h) noexcept { CloseHandle(h); }
};
using TKernelHandle = TOwnedHandle<TKernelHandleTraits>;

std::string SidText(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid)) return {};
  LPWSTR raw = nullptr;
  if (!ConvertSidToStringSidW(sid, &raw)) return {};
  const Backend::TLocalMemory<wchar_t> text(raw);
  return Backend::Narrow(text.get());
}

// Returns where an entry keeps its SID: right after the mask in the plain and callback kinds,
// after the flags and the GUIDs they announce in the object kinds. Returns null for any
// other kind, and for a SID that would run past the entry's own size.
PSID SidOfEntry(ACE_HEADER* header) {
  BYTE* at = nullptr;
  switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
      at = reinterpret_cast<BYTE*>(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart);
      break;
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE: {
      auto* object = reinterpret_cast<ACCESS_ALLOWED_OBJECT_ACE*>(header);
      at = reinterpret_cast<BYTE*>(&object->ObjectType);
      if ((object->Flags & ACE_OBJECT_TYPE_PRESENT) != 0) at += sizeof(GUID);
      if ((object->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) != 0) at += sizeof(GUID);
      break;
    }
    default:
      return nullptr;
  }
  BYTE* const end = reinterpret_cast<BYTE*>(header) + header->AceSize;
  // The SID's fixed part (8 bytes) must lie inside before its own length can be read.
  if (at + 8 > end || !IsValidSid(at) || at + GetLengthSid(at) > end) return nullptr;
  return at;
}

}  // namespace

namespace {

// Fills security with the owner and entries of a descriptor the system gave, as the boundary
// gives them.
std::uint32_t SecurityOf(PSID owner, PACL dacl, TFileSecurity& security) {
  security.Owner = SidText(owner);
  security.HasDacl = dacl != nullptr;
  if (dacl == nullptr) return ERROR_SUCCESS;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) {
      const DWORD code = GetLastError();
      security = {};
      return code;
    }
    auto* header = static_cast<ACE_HEADER*>(entry);
    TAccessEntry ace;
    ace.Type = header->AceType;
    ace.Flags = header->AceFlags;
    // Every kind that grants or denies keeps its mask right after the header.
    ace.Mask = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->Mask;
    ace.Sid = SidText(SidOfEntry(header));
    security.Dacl.push_back(std::move(ace));
  }
  return ERROR_SUCCESS;
}

}  // namespace

std::uint32_t GetFileSecurity(const std::string& path, TFileSecurity& security) {
  security = {};
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  const DWORD result = GetNamedSecurityInfoW(Backend::Widen(path).c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                             &owner, nullptr, &dacl, nullptr, &raw);
  // Owner and list point into the descriptor, which goes with this owner.
  const Backend::TLocalMemory<void> descriptor(raw);
  if (result != ERROR_SUCCESS) return result;
  return SecurityOf(owner, dacl, security);
}

std::uint32_t GetLinkSecurity(const std::string& path, bool& isLink, TFileSecurity& security) {
  isLink = false;
  security = {};
  const HANDLE raw =
      CreateFileW(Backend::Widen(path).c_str(), READ_CONTROL,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return GetLastError();
  const TKernelHandle file(raw);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(raw, &info)) return GetLastError();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return ERROR_SUCCESS;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR described = nullptr;
  const DWORD result =
      GetSecurityInfo(raw, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      &owner, nullptr, &dacl, nullptr, &described);
  // Owner and list point into the descriptor, which goes with this owner.
  const Backend::TLocalMemory<void> descriptor(described);
  if (result != ERROR_SUCCESS) return result;
  isLink = true;
  const std::uint32_t code = SecurityOf(owner, dacl, security);
  if (code != ERROR_SUCCESS) isLink = false;
  return code;
}

std::uint32_t GetRegistryKeySecurity(std::uint32_t rootKey, const std::string& subKey,
                                     std::uint32_t view, TFileSecurity& security) {
  security = {};
  HKEY raw = nullptr;
  const LSTATUS opened =
      RegOpenKeyExW(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(rootKey))),
                    Backend::Widen(subKey).c_str(), 0, READ_CONTROL | view, &raw);
  if (opened != ERROR_SUCCESS) return static_cast<std::uint32_t>(opened);
  const TRegKey key(raw);
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  LSTATUS result = RegGetKeySecurity(raw, what, nullptr, &size);
  if (result != ERROR_INSUFFICIENT_BUFFER) return static_cast<std::uint32_t>(result);
  // A descriptor in self-relative form, pointer-aligned.
  std::vector<void*> buffer(size / sizeof(void*) + 1);
  result = RegGetKeySecurity(raw, what, buffer.data(), &size);
  if (result != ERROR_SUCCESS) return static_cast<std::uint32_t>(result);
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  if (!GetSecurityDescriptorOwner(buffer.data(), &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted))
    return GetLastError();
  return SecurityOf(owner, present ? dacl : nullptr, security);
}

std::uint32_t GetFinalPath(const std::string& path, std::string& finalPath) {
  finalPath.clear();
  // No access asked for: the name is all that is read. FILE_FLAG_BACKUP_SEMANTICS opens a
  // folder as well; without FILE_FLAG_OPEN_REPARSE_POINT every link on the way is followed.
  const HANDLE raw = CreateFileW(Backend::Widen(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return GetLastError();
  const TKernelHandle file(raw);
  // The length comes first, with its NUL; a name that grew in between is asked for again.
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length =
        GetFinalPathNameByHandleW(raw, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return GetLastError();
    if (length < buffer.size()) {
      buffer.resize(length);
      finalPath = Backend::Narrow(buffer);
      return ERROR_SUCCESS;
    }
    buffer.resize(length);
  }
  return ERROR_INSUFFICIENT_BUFFER;
}

std::uint32_t GetDriveType(const std::string& rootPath) {
  return GetDriveTypeW(Backend::Widen(rootPath).c_str());
}

std::uint32_t GetVolumePath(const std::string& path, std::string& volumePath) {
  volumePath.clear();
  const std::wstring wide = Backend::Widen(path);
  // "lpszVolumePathName: A pointer to a string that receives the volume mount point for the
  // input path"; the mount point is never longer than the path and its backslash.
  std::wstring buffer(wide.size() + 2 > MAX_PATH ? wide.size() + 2 : MAX_PATH, L'\0');
  // "If this parameter is an empty string, "", the function fails but the last error is set
  // to ERROR_SUCCESS": a failure is never given as success.
  if (!GetVolumePathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()))) {
    const DWORD code = GetLastError();
    return code != ERROR_SUCCESS ? code : ERROR_INVALID_NAME;
  }
  volumePath = Backend::Narrow(buffer.c_str());
  return ERROR_SUCCESS;
}

std::uint32_t GetProcessUserSid(std::string& sid) {
  sid.clear();
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return GetLastError();
  const TKernelHandle token(raw);
  DWORD needed = 0;
  if (GetTokenInformation(raw, TokenUser, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return GetLastError();
  // Of 8-byte words, so that the structure's pointer is aligned.
  std::vector<std::uint64_t> buffer(needed / sizeof(std::uint64_t) + 1);
  if (!GetTokenInformation(raw, TokenUser, buffer.data(),
                           static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)), &needed))
    return GetLastError();
  sid = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
  return sid.empty() ? ERROR_INVALID_SID : ERROR_SUCCESS;
}

// Microsoft, "Well-known SIDs" (learn.microsoft.com/windows/win32/secauthz/well-known-sids):
// SECURITY_LOCAL_SYSTEM_RID, S-1-5-18, "A special account used by the operating system." Wine has
// no such account of its own: every process of a prefix, services.exe and the services it starts
// included, runs as the prefix's user. Wine's ntdll, and only Wine's, exports wine_get_version, so
// that export tells the two hosts apart.
std::uint32_t GetLocalSystemSid(std::string& sid) {
  sid.clear();
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) {
    sid = "S-1-5-18";
    return ERROR_SUCCESS;
  }
  return GetProcessUserSid(sid);
}

}  // namespace Os
