// The policy findings of /status: each setting of Group Policy or of the MDM policy store
// that Microsoft documents as deciding, beside or instead of the stored active hours, when
// Windows restarts. One decision table of rows, each with its code, its store, the values it
// reads, its weight, Microsoft's words for it and the predicate that applies it; the probe
// reads exactly the values the rows name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "policies/RegistryReadings.h"
#include "policies/Verdicts.h"

// The three policy stores: Group Policy's key, its Automatic Updates subkey, and the MDM
// policy store (constants/WindowsUpdateNames.h has their paths); and Windows Update's own
// settings key, where the rules read Windows' switch for adjusting the active hours itself,
// which weighs against the service's hours as a policy does and is not one.
enum class TPolicyStore { Gp, Au, Mdm, Ux };

// The four as read, each a TKeyRead of its path (Ux: nothing read is nothing set).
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
  const char* Assumed;  // what /status takes it for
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

// The values the rows name for a store, each once, in the order of the rows: what the probe
// reads from that store, and nothing else. Made from the rows once: the service's hourly
// check reads them every time.
const std::vector<std::string>& PolicyValueNames(TPolicyStore store);

// The findings of the policy and deadline rules alone, from the policy stores as read
// (ReadPolicyStores in policies/PolicyStoreReader.h): one finding per setting found, with its
// weight; none for a store that sets nothing. The entry point for anyone who needs the policies'
// verdict without the service's or the stored hours' findings.
std::vector<TFinding> PolicyAndDeadlineFindings(const TPolicyStores& stores);

// The longest window of active hours Windows accepts here, in hours: the fewest that a store
// sets (Group Policy's with its switch on, the MDM store's whenever set), else Windows'
// default of DefaultMaxRangeHours.
std::uint32_t MaxActiveHoursRange(const TPolicyStores& stores);
