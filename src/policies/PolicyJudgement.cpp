#include "policies/PolicyJudgement.h"

TPolicyVerdict JudgePolicies(const TPolicyStores& stores) {
  const std::vector<TFinding> findings = PolicyAndDeadlineFindings(stores);
  const TWeighing weighing = Weigh(findings);
  TPolicyVerdict verdict;
  verdict.Verdict = weighing.Verdict;
  verdict.VerdictLine = VerdictLine(weighing.Verdict, weighing.Head, weighing.Cause);
  verdict.Cause = weighing.Cause;
  if (const TFinding* leading = weighing.Leading) {
    verdict.Line = leading->Text;
    verdict.Key = leading->Key;
  }
  return verdict;
}
