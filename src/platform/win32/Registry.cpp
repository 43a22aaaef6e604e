// Registry keys and values. No logic here, only the Windows form of the boundary:
// masks, types and sizes pass through as given.
#include "platform/os/Os.h"
#include "platform/win32/Text.h"
#include "platform/win32/Win32Include.h"

namespace Os {
namespace {

// The predefined keys are 32-bit values that <windows.h> sign-extends into a
// pointer-sized handle; 0x80000002 must become 0xFFFFFFFF80000002 on x64.
HKEY PredefinedKey(std::uint32_t rootKey) {
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(rootKey)));
}

HKEY KeyOf(const TRegKey& key) { return static_cast<HKEY>(key.Get()); }

}  // namespace

void TRegKeyTraits::Close(Handle h) noexcept { RegCloseKey(static_cast<HKEY>(h)); }

std::uint32_t CreateRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                                std::uint32_t access, TRegKey& key) {
  HKEY created = nullptr;
  const LONG result =
      RegCreateKeyExW(PredefinedKey(rootKey), Win32::Widen(subKey).c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, access, nullptr, &created, nullptr);
  // The owner holds the new key or, on failure, nothing: never a stale key from before.
  key.Reset(result == ERROR_SUCCESS ? created : nullptr);
  return static_cast<std::uint32_t>(result);
}

std::uint32_t OpenRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                              std::uint32_t access, TRegKey& key) {
  HKEY opened = nullptr;
  const LONG result =
      RegOpenKeyExW(PredefinedKey(rootKey), Win32::Widen(subKey).c_str(), 0, access, &opened);
  key.Reset(result == ERROR_SUCCESS ? opened : nullptr);
  return static_cast<std::uint32_t>(result);
}

std::uint32_t QueryRegistryValue(const TRegKey& key, const std::string& name, std::uint32_t* type,
                                 void* data, std::uint32_t* size) {
  // DWORD is unsigned long on MinGW, not std::uint32_t: both are copied through locals.
  DWORD valueType = 0;
  DWORD valueSize = size != nullptr ? *size : 0;
  const LONG result = RegQueryValueExW(
      KeyOf(key), Win32::Widen(name).c_str(), nullptr, type != nullptr ? &valueType : nullptr,
      static_cast<BYTE*>(data), size != nullptr ? &valueSize : nullptr);
  if (type != nullptr) *type = valueType;
  if (size != nullptr) *size = valueSize;
  return static_cast<std::uint32_t>(result);
}

std::uint32_t SetRegistryValue(const TRegKey& key, const std::string& name, std::uint32_t type,
                               const void* data, std::uint32_t size) {
  const LONG result = RegSetValueExW(KeyOf(key), Win32::Widen(name).c_str(), 0, type,
                                     static_cast<const BYTE*>(data), size);
  return static_cast<std::uint32_t>(result);
}

}  // namespace Os
