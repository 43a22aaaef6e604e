#include "status/PolicyWatch.h"

TPolicyVerdict JudgePolicies(const TPolicyStores& stores) {
  const TStatusReport report = ReportOf(PolicyAndDeadlineFindings(stores));
  TPolicyVerdict verdict;
  verdict.Verdict = report.Verdict;
  verdict.VerdictLine = report.VerdictLine();
  verdict.Cause = report.Cause;
  if (report.Verdict == TVerdict::InEffect) return verdict;
  // ReportOf's cause is the first finding of the heaviest weight; this is that finding.
  for (const TFinding& finding : report.Findings)
    if (finding.Weight == report.Verdict) {
      verdict.Line = finding.Text;
      verdict.Key = finding.Key;
      break;
    }
  return verdict;
}
