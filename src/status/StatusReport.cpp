#include "status/StatusReport.h"

#include "status/VisibleText.h"

namespace {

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

std::string TStatusReport::VerdictLine() const { return ::VerdictLine(Verdict, Head, Cause); }

// Findings carry what was read from outside as it was read (a service path may hold an
// ESC, a CR LF or a bidi override); the text and the dialog show each of them through
// Visible, once, here, and only then add their own line breaks. JSON escapes the same
// characters itself (JsonQuoted).
std::string TStatusReport::Text() const {
  std::string text;
  for (const auto& finding : Findings) text += Visible(finding.Text) + "\r\n";
  return text + Visible(VerdictLine()) + "\r\n";
}

std::string TStatusReport::DialogText() const {
  const TVerdictRow& row = RowOf(Verdict);
  std::string head = Visible(Head);
  if (!head.empty() && head[0] >= 'a' && head[0] <= 'z')
    head[0] = static_cast<char>(head[0] - 'a' + 'A');
  std::string text =
      head + (Cause.empty() ? "" : ": " + Visible(Cause)) + ".\r\n" + Visible(Advice);
  for (const auto& finding : Findings) text += "\r\n\r\n" + PathsBroken(Visible(finding.Text));
  return text + "\r\n\r\n(exit code " + std::to_string(row.ExitCode) + ")";
}

TStatusReport ReportOf(std::vector<TFinding> findings) {
  const TWeighing weighing = Weigh(findings);
  TStatusReport report;
  report.Verdict = weighing.Verdict;
  report.Cause = weighing.Cause;
  report.Head = weighing.Head;
  report.Advice = weighing.Advice;
  report.Findings = std::move(findings);
  return report;
}
