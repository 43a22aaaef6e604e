#include "policies/Verdicts.h"

#include <iterator>

namespace {

// In the order of TVerdict, lightest first.
constexpr TVerdictRow Rows[] = {
    {TVerdict::InEffect, 0, "in-effect", "none", "in effect",
     "Windows Update keeps its automatic restarts out of the service's active hours."},
    {TVerdict::Deadline, 3, "deadline", "deadline", "in effect, but a deadline can force a restart",
     "The active hours hold, but once a deadline set by policy has passed Windows restarts "
     "whatever they say. Ask the administrator about the deadline named below if that matters."},
    {TVerdict::Unchecked, 1, "unchecked", "unchecked", "could not be checked",
     "Something the verdict depends on could not be read. Run the check again as an "
     "administrator."},
    {TVerdict::NotInEffect, 2, "not-in-effect", "fixable", "not in effect",
     "Start the service: as an administrator, set it to start automatically and start it (in "
     "Services, or with sc config QuiventhalmorService start= auto and sc start "
     "QuiventhalmorService); if it is not registered, run Quiventhalmor.exe /install first. It "
     "sets the active hours within a minute."},
    {TVerdict::PolicyOverride, 4, "policy-override", "policy", "not in effect because of a policy",
     "Starting the service does not change this: ask the administrator about the policy named "
     "below."},
};
static_assert(std::size(Rows) == static_cast<std::size_t>(TVerdict::PolicyOverride) + 1);

}  // namespace

const TVerdictRow& RowOf(TVerdict verdict) { return Rows[static_cast<std::size_t>(verdict)]; }

bool Heavier(TVerdict a, TVerdict b) { return static_cast<int>(a) > static_cast<int>(b); }

std::string VerdictLine(TVerdict verdict, const std::string& head, const std::string& cause) {
  return "Verdict: " + head + (cause.empty() ? "" : ": " + cause) + " (exit code " +
         std::to_string(RowOf(verdict).ExitCode) + ").";
}

TWeighing Weigh(const std::vector<TFinding>& findings) {
  TWeighing weighing;
  for (const auto& finding : findings)
    if (Heavier(finding.Weight, weighing.Verdict)) {
      weighing.Verdict = finding.Weight;
      weighing.Leading = &finding;
    }
  const TVerdictRow& row = RowOf(weighing.Verdict);
  const TFinding* leading = weighing.Leading;
  weighing.Head = leading && !leading->Head.empty() ? leading->Head : row.Head;
  weighing.Advice = leading && !leading->Advice.empty() ? leading->Advice : row.Advice;
  if (leading) weighing.Cause = leading->Cause;
  return weighing;
}
