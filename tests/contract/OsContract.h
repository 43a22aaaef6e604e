// The promises of os/Os.h as one table: each row is a call, its inputs and what
// the boundary says of it (results, errors, who owns the out-parameters, what a handle may
// do afterwards). The same rows run against every backend: natively against the simulated
// Windows (tests/ContractTest.cpp, label unit) and as a Win32 client under Wine against the
// real backend (tests/e2e/ContractClient.cpp and contract.sh, label e2e). A row knows only
// the boundary, so a backend that breaks a promise fails it, whichever backend it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Contract {

// What one row found: each failed expectation, in words.
class TCheck {
 public:
  void Expect(bool held, const std::string& what) {
    if (!held) FFailures.push_back(what);
  }
  void ExpectCode(std::uint32_t got, std::uint32_t wanted, const std::string& what) {
    if (got != wanted)
      FFailures.push_back(what + ": got " + std::to_string(got) + ", wanted " +
                          std::to_string(wanted));
  }
  [[nodiscard]] const std::vector<std::string>& Failures() const { return FFailures; }

 private:
  std::vector<std::string> FFailures;
};

struct TRow {
  const char* Name;
  void (*Run)(TCheck& check);
  // Set where Wine breaks a promise that Windows' documentation keeps: why, with
  // Microsoft's words. The row is skipped under Wine, and runs everywhere else.
  const char* WineDiffers = nullptr;
  // Set for a row that ends the process, with the exit code it must end with: each runner
  // runs it apart, in a process (or a simulated one) of its own.
  int EndsWith = 0;
};

const std::vector<TRow>& Rows();

// Gives the key subKey below HKLM (64-bit view) a null access list, as an administrator's
// program may through the Win32 API; the program itself never sets one, so each runner does
// it its own way (the simulated registry's knob, RegSetKeySecurity in the Win32 client).
// Returns true iff the list was set.
bool PlantNullKeyDacl(const std::string& subKey);

}  // namespace Contract
