// The boundary's contract (tests/contract/OsContract.cpp) against the simulated Windows: each
// row in a fresh world. The same rows run against the Win32 backend under Wine
// (tests/e2e/contract.sh).
#include <gtest/gtest.h>

#include <optional>

#include "FreshWorld.h"
#include "OsContract.h"

namespace Contract {

// The row by its name in the test's name, not by its bytes.
void PrintTo(const TRow& row, std::ostream* out) { *out << row.Name; }

// The simulated registry's knob: its access checks read the list as the key's own.
bool PlantNullKeyDacl(const std::string& subKey) {
  Sim::SetKeySecurity(Sim::TView::Bits64, subKey, {"S-1-5-32-544", false, {}});
  return true;
}

}  // namespace Contract

namespace {

class OsContract : public ::testing::TestWithParam<Contract::TRow> {};

TEST_P(OsContract, HoldsOnTheSimulatedWindows) {
  const TFreshWorld world;
  // As contract.sh starts the client: its standard output into a file.
  Sim::SetStandardOutput(Sim::TOutput::File);
  const Contract::TRow& row = GetParam();
  Contract::TCheck check;
  if (row.EndsWith == 0) {
    row.Run(check);
  } else {
    // A row that ends the process ends a simulated one of its own.
    const std::optional<int> exitCode = Sim::RunUntilExit([&] { row.Run(check); });
    EXPECT_EQ(exitCode, std::optional<int>(row.EndsWith)) << "the process's exit code";
  }
  for (const auto& failure : check.Failures()) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Rows, OsContract, ::testing::ValuesIn(Contract::Rows()),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
