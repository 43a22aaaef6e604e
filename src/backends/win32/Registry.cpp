// Registry keys and values. No logic here, only the Windows form of the boundary:
// masks, types and sizes pass through as given; a text read with a buffer comes in the
// size and bytes of the single-byte read.
#include <algorithm>
#include <string>
#include <vector>

#include "backends/win32/Text.h"
#include "backends/win32/Win32Include.h"
#include "os/Os.h"

namespace Os {
namespace {

// The predefined keys are 32-bit values that <windows.h> sign-extends into a
// pointer-sized handle; 0x80000002 must become 0xFFFFFFFF80000002 on x64.
HKEY PredefinedKey(std::uint32_t rootKey) {
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(rootKey)));
}

HKEY KeyOf(const TRegKey& key) { return static_cast<HKEY>(key.Get()); }

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The single-byte read hands texts over in the system's ANSI code page, so whether one fits
// the caller's buffer depends on its size there, not on its UTF-16 size: "ab" fits four
// bytes as ANSI and fails as UTF-16. The wide forms are kept (names stay exact) and the
// text is brought to the size and bytes the single-byte read would give. capacity is in
// and out, as the registry's own size argument.
LONG ReadTextAsAnsi(HKEY key, const std::wstring& name, BYTE* data, DWORD& capacity) {
  DWORD wideSize = 0;
  LONG result = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, &wideSize);
  if (result != ERROR_SUCCESS) return result;
  std::wstring text(wideSize / sizeof(wchar_t) + 1, L'\0');
  result = RegQueryValueExW(key, name.c_str(), nullptr, nullptr,
                            reinterpret_cast<BYTE*>(text.data()), &wideSize);
  if (result != ERROR_SUCCESS) return result;
  const int units = static_cast<int>(wideSize / sizeof(wchar_t));
  const int ansiSize =
      units == 0 ? 0
                 : WideCharToMultiByte(CP_ACP, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (static_cast<DWORD>(ansiSize) > capacity) {
    capacity = static_cast<DWORD>(ansiSize);
    return ERROR_MORE_DATA;
  }
  if (ansiSize > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), units, reinterpret_cast<char*>(data), ansiSize,
                        nullptr, nullptr);
  capacity = static_cast<DWORD>(ansiSize);
  return ERROR_SUCCESS;
}

// The owner holds the new key or, on failure, nothing: never a stale key from before.
std::uint32_t CreateKeyWith(DWORD options, std::uint32_t rootKey, const std::string& subKey,
                            std::uint32_t access, TRegKey& key) {
  HKEY created = nullptr;
  const LONG result = RegCreateKeyExW(PredefinedKey(rootKey), Backend::Widen(subKey).c_str(), 0,
                                      nullptr, options, access, nullptr, &created, nullptr);
  key.Reset(result == ERROR_SUCCESS ? created : nullptr);
  return static_cast<std::uint32_t>(result);
}

}  // namespace

void TRegKeyTraits::Close(Handle h) noexcept { RegCloseKey(static_cast<HKEY>(h)); }

std::uint32_t CreateRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                                std::uint32_t access, TRegKey& key) {
  return CreateKeyWith(REG_OPTION_NON_VOLATILE, rootKey, subKey, access, key);
}

std::uint32_t CreateVolatileRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                                        std::uint32_t access, TRegKey& key) {
  return CreateKeyWith(REG_OPTION_VOLATILE, rootKey, subKey, access, key);
}

std::uint32_t OpenRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                              std::uint32_t access, TRegKey& key) {
  HKEY opened = nullptr;
  const LONG result =
      RegOpenKeyExW(PredefinedKey(rootKey), Backend::Widen(subKey).c_str(), 0, access, &opened);
  key.Reset(result == ERROR_SUCCESS ? opened : nullptr);
  return static_cast<std::uint32_t>(result);
}

std::uint32_t QueryRegistryValue(const TRegKey& key, const std::string& name, std::uint32_t& type,
                                 void* data, std::uint32_t& size) {
  const std::wstring wideName = Backend::Widen(name);
  // DWORD is unsigned long on MinGW, not std::uint32_t: both are copied through locals.
  DWORD valueType = 0;
  DWORD valueSize = size;
  LONG result = RegQueryValueExW(KeyOf(key), wideName.c_str(), nullptr, &valueType,
                                 static_cast<BYTE*>(data), &valueSize);
  if (data != nullptr && IsText(valueType) &&
      (result == ERROR_SUCCESS || result == ERROR_MORE_DATA)) {
    valueSize = size;
    result = ReadTextAsAnsi(KeyOf(key), wideName, static_cast<BYTE*>(data), valueSize);
  }
  type = valueType;
  size = valueSize;
  return static_cast<std::uint32_t>(result);
}

std::uint32_t SetRegistryValue(const TRegKey& key, const std::string& name, std::uint32_t type,
                               const void* data, std::uint32_t size) {
  const LONG result = RegSetValueExW(KeyOf(key), Backend::Widen(name).c_str(), 0, type,
                                     static_cast<const BYTE*>(data), size);
  return static_cast<std::uint32_t>(result);
}

std::uint32_t SetRegistryText(const TRegKey& key, const std::string& name, std::uint32_t type,
                              const std::string& text) {
  const std::wstring wide = Backend::Widen(text);
  // The size counts the terminating NUL, so a reader finds the text ended.
  const auto size = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
  const LONG result = RegSetValueExW(KeyOf(key), Backend::Widen(name).c_str(), 0, type,
                                     reinterpret_cast<const BYTE*>(wide.c_str()), size);
  return static_cast<std::uint32_t>(result);
}

std::uint32_t DeleteRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                                std::uint32_t view) {
  const LONG result =
      RegDeleteKeyExW(PredefinedKey(rootKey), Backend::Widen(subKey).c_str(), view, 0);
  return static_cast<std::uint32_t>(result);
}

std::uint32_t ListRegistrySubKeys(const TRegKey& key, std::vector<std::string>& names) {
  names.clear();
  DWORD longest = 0;
  LONG result = RegQueryInfoKeyW(KeyOf(key), nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
  if (result != ERROR_SUCCESS) return static_cast<std::uint32_t>(result);
  // A key's name has at most 255 characters ("Registry Element Size Limits"); a key added
  // since the count was taken may be longer than the longest then, so the buffer is that.
  std::wstring name(std::max<DWORD>(longest, 255) + 1, L'\0');
  std::vector<std::string> found;
  for (DWORD index = 0;; ++index) {
    DWORD size = static_cast<DWORD>(name.size());
    result =
        RegEnumKeyExW(KeyOf(key), index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) return static_cast<std::uint32_t>(result);
    found.push_back(Backend::Narrow(std::wstring_view(name.data(), size)));
  }
  names = std::move(found);
  return ERROR_SUCCESS;
}

}  // namespace Os
