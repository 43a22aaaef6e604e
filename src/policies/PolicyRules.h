// The policy rules of /status as one decision table. Each row is a setting of Group Policy or
// of the MDM policy store that Microsoft documents as deciding when Windows restarts, beside or
// instead of the stored active hours. A row holds its code, its store, the values it reads, its
// weight, Microsoft's words and the predicate that applies it; the probe reads exactly the
// values the rows name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "policies/RegistryReadings.h"
#include "policies/Verdicts.h"

// The stores the rules read. Gp is Group Policy's key, Au its Automatic Updates subkey and Mdm
// the MDM policy store (constants/WindowsUpdateNames.h has their paths). Ux is Windows Update's
// own settings key, where the rules read Windows' switch for adjusting the active hours itself:
// that switch is no policy, but it weighs against the service's hours as a policy does.
enum class TPolicyStore { Gp, Au, Mdm, Ux };

// The four stores as read, each a TKeyRead of its path. A value of Ux that was not read counts
// as not set.
struct TPolicyStores {
  TKeyRead Gp, Au, Mdm, Ux;
};

struct TPolicyContext;
struct TStoreRead;
struct TRuleRow;
using TPredicate = void (*)(const TPolicyContext&, const TStoreRead&, const TRuleRow&,
                            std::vector<TFinding>&);

// One rule of the decision table. It names the finding it makes, the store and the values it
// reads, its weight where it applies, and the Microsoft text it follows ("[CSP],
// Update/ActiveHoursMaxRange" names the page and the section; PolicyPredicates.cpp lists the
// pages). A rule that another rule overrides makes its finding with the weight InEffect
// instead. The guide's decision table, its finding codes and its exit codes are checked
// against these rows (tests/GuideTableTest.cpp).
struct TRuleRow {
  const char* Code;
  TPolicyStore Store;
  const char* Values[5];  // the values it reads, null after the last
  TVerdict Weight;
  const char* Source;
  const char* Quote;
  TPredicate Predicate;
  const char* OtherCode = nullptr;            // a second code the same rule gives
  TVerdict OtherWeight = TVerdict::InEffect;  // the weight of the second code
};

// The documented values of one setting. A value outside them, or one that is not a
// REG_DWORD, is a finding of its own (value-out-of-range, value-wrong-type) that never counts
// as protection. Every value a rule of a policy store reads has a range row, or an unranged
// row where the pages give no range.
inline constexpr std::uint32_t NoOtherValue = 0xFFFFFFFF;
struct TRangeRow {
  TPolicyStore Store;
  const char* Name;
  std::uint32_t Min, Max;
  std::uint32_t Also;   // one more documented value outside Min..Max, or NoOtherValue
  const char* Switch;   // the switch that turns the value off when it is 0, if any
  const char* Assumed;  // what /status takes a value outside them for
};

// A value a rule reads whose documented values the pages read do not give: /status shows it as
// read and checks no range.
struct TUnrangedRow {
  TPolicyStore Store;
  const char* Name;
};

// Returns the decision table, in the order its lines appear.
std::span<const TRuleRow> PolicyRules();
// Returns the documented values of every setting the rules weigh, and the values without them.
std::span<const TRangeRow> PolicyRanges();
std::span<const TUnrangedRow> PolicyUnranged();

// Returns the values the rows name for a store, each once and in the order of the rows. The
// probe reads these from the store and nothing else. The list is made from the rows once,
// because the service's hourly check asks for it every time.
const std::vector<std::string>& PolicyValueNames(TPolicyStore store);

// Returns the findings of the policy and deadline rules alone, from the policy stores as read
// (ReadPolicyStores in policies/PolicyStoreReader.h): one finding with its weight for each
// setting found, and none for a store that sets nothing. Whoever needs the policies' verdict
// without the service's or the stored hours' findings starts here.
std::vector<TFinding> PolicyAndDeadlineFindings(const TPolicyStores& stores);

// Returns the longest window of active hours, in hours, that Windows accepts here. That is the
// fewest hours a store sets (Group Policy's only with its switch on, the MDM store's whenever
// set), or Windows' default of DefaultMaxRangeHours where no store sets any.
std::uint32_t MaxActiveHoursRange(const TPolicyStores& stores);
