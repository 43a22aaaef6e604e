// A text value read in the wide form, as UTF-8. No logic here, only the Windows form of
// the boundary.
#include "backends/win32/Text.h"
#include "backends/win32/Win32Include.h"
#include "os/Os.h"

namespace Os {

std::uint32_t QueryRegistryText(const TRegKey& key, const std::string& name, std::string& text) {
  text.clear();
  const HKEY handle = static_cast<HKEY>(key.Get());
  const std::wstring wideName = Backend::Widen(name);
  DWORD type = 0;
  DWORD size = 0;
  LONG result = RegQueryValueExW(handle, wideName.c_str(), nullptr, &type, nullptr, &size);
  // The value may grow between the two reads; the second then asks again, with its size.
  std::wstring buffer;
  while (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATATYPE;
    buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    result = RegQueryValueExW(handle, wideName.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(buffer.data()), &got);
    if (result == ERROR_SUCCESS) {
      if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATATYPE;
      buffer.resize(got / sizeof(wchar_t));
      while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
      text = Backend::Narrow(buffer);
      return ERROR_SUCCESS;
    }
    size = got;
  }
  return static_cast<std::uint32_t>(result);
}

}  // namespace Os
