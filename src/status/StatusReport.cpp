#include "status/StatusReport.h"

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

// A message box breaks a word too long for its width wherever the width ends, inside a
// key's name too. A registry path is broken here instead, after a backslash, into pieces
// no box is too narrow for.
constexpr std::size_t PathPiece = 32;

std::string PathBroken(const std::string& path) {
  std::string out;
  std::size_t line = 0;
  for (std::size_t from = 0; from < path.size();) {
    const std::size_t slash = path.find('\\', from);
    const std::size_t end = slash == std::string::npos ? path.size() : slash + 1;
    if (line > 0 && line + (end - from) > PathPiece) {
      out += "\r\n";
      line = 0;
    }
    out.append(path, from, end - from);
    line += end - from;
    from = end;
  }
  return out;
}

std::string PathsBroken(const std::string& text) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("HKLM\\", from)) != std::string::npos;) {
    std::size_t end = text.find_first_of(" ,)\r\n", at);
    if (end == std::string::npos) end = text.size();
    out.append(text, from, at - from);
    out += PathBroken(text.substr(at, end - at));
    from = end;
  }
  return out + text.substr(from);
}

}  // namespace

const TVerdictRow& RowOf(TVerdict verdict) { return Rows[static_cast<std::size_t>(verdict)]; }

bool Heavier(TVerdict a, TVerdict b) { return static_cast<int>(a) > static_cast<int>(b); }

std::string TStatusReport::VerdictLine() const {
  const TVerdictRow& row = RowOf(Verdict);
  return "Verdict: " + Head + (Cause.empty() ? "" : ": " + Cause) + " (exit code " +
         std::to_string(row.ExitCode) + ").";
}

std::string TStatusReport::Text() const {
  std::string text;
  for (const auto& finding : Findings) text += finding.Text + "\r\n";
  return text + VerdictLine() + "\r\n";
}

std::string TStatusReport::DialogText() const {
  const TVerdictRow& row = RowOf(Verdict);
  std::string head = Head;
  if (!head.empty() && head[0] >= 'a' && head[0] <= 'z')
    head[0] = static_cast<char>(head[0] - 'a' + 'A');
  std::string text = head + (Cause.empty() ? "" : ": " + Cause) + ".\r\n" + Advice;
  for (const auto& finding : Findings) text += "\r\n\r\n" + PathsBroken(finding.Text);
  return text + "\r\n\r\n(exit code " + std::to_string(row.ExitCode) + ")";
}

TStatusReport ReportOf(std::vector<TFinding> findings) {
  TStatusReport report;
  report.Findings = std::move(findings);
  const TFinding* leading = nullptr;
  for (const auto& finding : report.Findings)
    if (Heavier(finding.Weight, report.Verdict)) {
      report.Verdict = finding.Weight;
      leading = &finding;
    }
  const TVerdictRow& row = RowOf(report.Verdict);
  report.Head = leading && !leading->Head.empty() ? leading->Head : row.Head;
  report.Advice = leading && !leading->Advice.empty() ? leading->Advice : row.Advice;
  if (leading) report.Cause = leading->Cause;
  return report;
}
