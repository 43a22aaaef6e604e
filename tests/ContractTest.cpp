// The boundary's contract (tests/contract/OsContract.cpp) against the simulated Windows: each
// row in a fresh world. The same rows run against the Win32 backend under Wine
// (tests/e2e/contract.sh).
#include <gtest/gtest.h>

#include "FreshWorld.h"
#include "OsContract.h"

namespace Contract {

// The row by its name in the test's name, not by its bytes.
void PrintTo(const TRow& row, std::ostream* out) { *out << row.Name; }

}  // namespace Contract

namespace {

class OsContract : public ::testing::TestWithParam<Contract::TRow> {};

TEST_P(OsContract, HoldsOnTheSimulatedWindows) {
  const TFreshWorld world;
  Contract::TCheck check;
  GetParam().Run(check);
  for (const auto& failure : check.Failures()) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Rows, OsContract, ::testing::ValuesIn(Contract::Rows()),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
