#include "status/PolicyWatch.h"

#include "status/StatusPolicies.h"

TPolicyVerdict JudgePolicies(const TStatusFindings& findings) {
  const TStatusReport report = ReportOf(PolicyFindings(findings));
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
