// What the predicates of the decision table share with the table (PolicyTable.cpp): the
// stores as the rules see them, the conclusions the rules draw from one another, and the
// predicates, each of which is the body of one or more rows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "policies/PolicyRules.h"

// One store as the rules see it.
struct TStoreRead {
  const char* Label;  // "Group Policy", "MDM policy"
  const TKeyRead& Key;
  bool Mdm;
};

// What a rule needs: the stores, and the conclusions that ContextOf draws before any rule runs.
struct TPolicyContext {
  TStoreRead Gp, Au, Mdm, Ux;
  bool GpDeadline = false;                       // a compliance deadline set by Group Policy
  bool MdmDeadline = false;                      // a compliance deadline set by MDM
  bool NoAutoReboot = false;                     // NoAutoRebootWithLoggedOnUsers applies
  bool AlwaysAutoRebootAtScheduledTime = false;  // AlwaysAutoRebootAtScheduledTime applies

  const TStoreRead& Of(TPolicyStore store) const {
    switch (store) {
      case TPolicyStore::Au:
        return Au;
      case TPolicyStore::Mdm:
        return Mdm;
      case TPolicyStore::Ux:
        return Ux;
      default:
        return Gp;
    }
  }
  bool DeadlineOf(const TStoreRead& store) const { return store.Mdm ? MdmDeadline : GpDeadline; }
};

namespace PolicyRule {

using TStore = TStoreRead;

// Returns true iff the name is one of Group Policy's switches. The MDM store has none.
bool GroupPolicySwitch(const std::string& name);
// Return whether a store sets a compliance deadline, and whether each of the two Automatic
// Updates restart policies applies. TPolicyContext keeps these conclusions.
bool ComplianceDeadline(const TStore& store);
bool NoAutoRebootApplies(const TPolicyContext& c);
bool AlwaysAutoRebootApplies(const TPolicyContext& c);
// MaxRangeSet returns the maximum-range value a store sets, or null where it sets none;
// RangeHours returns the hours such a value stands for.
const TValueRead* MaxRangeSet(const TStore& store);
std::uint32_t RangeHours(const TValueRead& range);

void Refusals(const TPolicyContext&, const TStore&, const TRuleRow&, std::vector<TFinding>&);
void OutsideTheirRanges(const TPolicyContext&, const TStore&, const TRuleRow&,
                        std::vector<TFinding>&);
void ActiveHoursSetByPolicy(const TPolicyContext&, const TStore&, const TRuleRow&,
                            std::vector<TFinding>&);
void MaxRange(const TPolicyContext&, const TStore&, const TRuleRow&, std::vector<TFinding>&);
void AutomaticUpdates(const TPolicyContext&, const TStore&, const TRuleRow&,
                      std::vector<TFinding>&);
void NoAutoRebootWhileSignedIn(const TPolicyContext&, const TStore&, const TRuleRow&,
                               std::vector<TFinding>&);
void ScheduledRestart(const TPolicyContext&, const TStore&, const TRuleRow&,
                      std::vector<TFinding>&);
void CartRestart(const TPolicyContext&, const TStore&, const TRuleRow&, std::vector<TFinding>&);
void MdmScheduledRestart(const TPolicyContext&, const TStore&, const TRuleRow&,
                         std::vector<TFinding>&);
void MdmAutoUpdate(const TPolicyContext&, const TStore&, const TRuleRow&, std::vector<TFinding>&);
void QualityDeadline(const TPolicyContext&, const TStore&, const TRuleRow&, std::vector<TFinding>&);
void FeatureDeadline(const TPolicyContext&, const TStore&, const TRuleRow&, std::vector<TFinding>&);
void DeadlineNoAutoRestart(const TPolicyContext&, const TStore&, const TRuleRow&,
                           std::vector<TFinding>&);
void QualityRestartDeadline(const TPolicyContext&, const TStore&, const TRuleRow&,
                            std::vector<TFinding>&);
void FeatureRestartDeadline(const TPolicyContext&, const TStore&, const TRuleRow&,
                            std::vector<TFinding>&);
void WindowsAdjustsHours(const TPolicyContext&, const TStore&, const TRuleRow&,
                         std::vector<TFinding>&);
void QualityDeadlineNoAutoRestart(const TPolicyContext&, const TStore&, const TRuleRow&,
                                  std::vector<TFinding>&);
void FeatureDeadlineNoAutoRestart(const TPolicyContext&, const TStore&, const TRuleRow&,
                                  std::vector<TFinding>&);
void QualityEngagedRestartDeadline(const TPolicyContext&, const TStore&, const TRuleRow&,
                                   std::vector<TFinding>&);
void FeatureEngagedRestartDeadline(const TPolicyContext&, const TStore&, const TRuleRow&,
                                   std::vector<TFinding>&);

}  // namespace PolicyRule
