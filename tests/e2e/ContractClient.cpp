// The boundary's contract (tests/contract/OsContract.cpp) against the Win32 backend, under
// Wine: one line a row ("ok NAME", "FAIL NAME: what", "skip NAME: why"), then
// "N passed, N failed, N skipped"; the exit code is the number of failed rows.
#include <cstdio>

#include "OsContract.h"

int main() {
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  for (const Contract::TRow& row : Contract::Rows()) {
    if (row.WineDiffers != nullptr) {
      std::printf("skip %s: %s\n", row.Name, row.WineDiffers);
      ++skipped;
      continue;
    }
    Contract::TCheck check;
    row.Run(check);
    if (check.Failures().empty()) {
      std::printf("ok   %s\n", row.Name);
      ++passed;
    }
    for (const auto& failure : check.Failures())
      std::printf("FAIL %s: %s\n", row.Name, failure.c_str());
    if (!check.Failures().empty()) ++failed;
  }
  std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  std::fflush(stdout);
  return failed;
}
