// Sets the access list of a key below HKLM (64-bit view) from an SDDL text, as an
// administrator does in regedit's Permissions: for the end-to-end test of a settings key the
// service may not write. Prints result=<Win32 code>; ends with 0 only when the list was set.
#include <windows.h>
// After <windows.h>, which it needs.
#include <sddl.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

struct TKeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
struct TLocalFree {
  void operator()(void* memory) const { LocalFree(memory); }
};

int Result(DWORD code) {
  std::printf("result=%lu\n", static_cast<unsigned long>(code));
  return code == ERROR_SUCCESS ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::printf("usage=KeyDaclSetter subkey sddl\n");
    return 2;
  }
  HKEY raw = nullptr;
  const LSTATUS opened =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, argv[1], 0, WRITE_DAC | KEY_WOW64_64KEY, &raw);
  if (opened != ERROR_SUCCESS) return Result(static_cast<DWORD>(opened));
  const std::unique_ptr<std::remove_pointer_t<HKEY>, TKeyCloser> key(raw);
  // Wine 8 converts "D:NO_ACCESS_CONTROL" into an empty list, which refuses everyone; the
  // null list it names is set as it is here.
  if (std::wstring(argv[2]) == L"D:NO_ACCESS_CONTROL") {
    SECURITY_DESCRIPTOR null;
    if (!InitializeSecurityDescriptor(&null, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&null, TRUE, nullptr, FALSE))
      return Result(GetLastError());
    return Result(
        static_cast<DWORD>(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, &null)));
  }
  PSECURITY_DESCRIPTOR made = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(argv[2], SDDL_REVISION_1, &made,
                                                            nullptr))
    return Result(GetLastError());
  const std::unique_ptr<void, TLocalFree> descriptor(made);
  return Result(static_cast<DWORD>(
      RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor.get())));
}
