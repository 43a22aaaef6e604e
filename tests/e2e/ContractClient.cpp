// The boundary's contract (tests/contract/OsContract.cpp) against the Win32 backend, under
// Wine: one line a row ("ok NAME", "FAIL NAME: what", "skip NAME: why"), then
// "N passed, N failed, N skipped"; the exit code is the number of failed rows. A row that
// ends the process runs apart: the client starts itself with the row's name, which runs
// that row alone, and compares the exit code it ends with.
#include <cstdio>
#include <string>

#include "ClientCommon.h"
#include "OsContract.h"

namespace {

// The failures of one row run apart, in words.
std::vector<std::string> RunApart(const Contract::TRow& row) {
  wchar_t self[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return {"the client's own file name"};
  // RunChild's program comes second, as in a runner's own argument list.
  const std::vector<std::wstring> args = {L"", self, client::Widen(row.Name)};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  const int exitCode = client::RunChild(args, startup, TRUE);
  if (exitCode == row.EndsWith) return {};
  return {"the process ended with " + std::to_string(exitCode) + ", wanted " +
          std::to_string(row.EndsWith)};
}

// The row of that name alone, in this process: it ends the process, or says how it failed
// and ends with 99.
int RunAlone(const std::string& name) {
  for (const Contract::TRow& row : Contract::Rows()) {
    if (name != row.Name) continue;
    Contract::TCheck check;
    row.Run(check);
    for (const auto& failure : check.Failures())
      std::printf("FAIL %s: %s\n", row.Name, failure.c_str());
    std::printf("FAIL %s: the row returned\n", row.Name);
    return 99;
  }
  std::printf("no row %s\n", name.c_str());
  return 98;
}

}  // namespace

// RegSetKeySecurity with a descriptor whose DACL is present and null.
bool Contract::PlantNullKeyDacl(const std::string& subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, client::Widen(subKey).c_str(), 0,
                    WRITE_DAC | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return false;
  SECURITY_DESCRIPTOR descriptor;
  const bool set = InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                   SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE) &&
                   RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

int main(int argc, char** argv) {
  if (argc == 2) return RunAlone(argv[1]);
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  for (const Contract::TRow& row : Contract::Rows()) {
    if (row.WineDiffers != nullptr) {
      std::printf("skip %s: %s\n", row.Name, row.WineDiffers);
      ++skipped;
      continue;
    }
    std::vector<std::string> failures;
    if (row.EndsWith != 0) {
      failures = RunApart(row);
    } else {
      Contract::TCheck check;
      row.Run(check);
      failures = check.Failures();
    }
    if (failures.empty()) {
      std::printf("ok   %s\n", row.Name);
      ++passed;
    }
    for (const auto& failure : failures) std::printf("FAIL %s: %s\n", row.Name, failure.c_str());
    if (!failures.empty()) ++failed;
    // Whole lines before the next row, which may write to the same file itself.
    std::fflush(stdout);
  }
  std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  std::fflush(stdout);
  return failed;
}
