#include "status/StatusVerdict.h"

#include <cstdio>

#include "platform/os/Os.h"
#include "platform/os/WinValues.h"
#include "status/StatusPolicies.h"

namespace {

int Rank(TVerdict verdict) {
  switch (verdict) {
    case TVerdict::InEffect:
      return 0;
    case TVerdict::Deadline:
      return 1;
    case TVerdict::Unchecked:
      return 2;
    case TVerdict::NotInEffect:
      return 3;
  }
  return 2;
}

std::string Clock(int hour, int minute) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  return text;
}

std::string StateName(std::uint32_t state) {
  switch (state) {
    case Win::ServiceStopped:
      return "stopped";
    case Win::ServiceStartPending:
      return "start pending";
    case Win::ServiceStopPending:
      return "stop pending";
    case Win::ServiceRunning:
      return "running";
    case Win::ServiceContinuePending:
      return "continue pending";
    case Win::ServicePausePending:
      return "pause pending";
    case Win::ServicePaused:
      return "paused";
    default:
      return "in state " + std::to_string(state);
  }
}

std::string StartTypeName(std::uint32_t startType) {
  switch (startType) {
    case Win::ServiceBootStart:
      return "boot start";
    case Win::ServiceSystemStart:
      return "system start";
    case Win::ServiceAutoStart:
      return "automatic start";
    case Win::ServiceDemandStart:
      return "manual start";
    case Win::ServiceDisabled:
      return "disabled";
    default:
      return "start type " + std::to_string(startType);
  }
}

// The program part of a registered command line: inside the quotes if it is quoted
// (as /install writes it), else all of it (as some installers write it).
std::string ProgramOf(const std::string& commandLine) {
  if (!commandLine.empty() && commandLine.front() == '"') {
    const std::size_t close = commandLine.find('"', 1);
    return commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return commandLine;
}

TStatusLine ServiceLine(const TStatusFindings& f) {
  const std::string head = "Service " + f.ServiceName + ": ";
  const TServiceFinding& s = f.Service;
  if (s.Presence == TServiceFinding::TPresence::NotRegistered)
    return {head + "not registered.", TVerdict::NotInEffect};
  if (s.Presence == TServiceFinding::TPresence::Unknown)
    return {head + "could not be checked (error " + std::to_string(s.Error) + ").",
            TVerdict::Unchecked};
  TStatusLine line{head, TVerdict::InEffect};
  if (s.State) {
    line.Text += StateName(*s.State);
    if (*s.State != Win::ServiceRunning) line.Weight = TVerdict::NotInEffect;
  } else {
    line.Text += "state could not be read (error " + std::to_string(s.StateError) + ")";
    line.Weight = TVerdict::Unchecked;
  }
  if (s.StartType && s.BinaryPath) {
    const std::string program = ProgramOf(*s.BinaryPath);
    line.Text +=
        ", " + StartTypeName(*s.StartType) + "; its program is " +
        (Os::TextEqualsIgnoreCase(program, f.ThisExe) ? "this exe" : program + ", not this exe");
  } else {
    line.Text +=
        "; its registration could not be read (error " + std::to_string(s.ConfigError) + ")";
  }
  line.Text += ".";
  return line;
}

std::string TypeName(std::uint32_t type) {
  switch (type) {
    case Win::RegSz:
      return "REG_SZ";
    case Win::RegExpandSz:
      return "REG_EXPAND_SZ";
    case Win::RegBinary:
      return "REG_BINARY";
    case Win::RegMultiSz:
      return "REG_MULTI_SZ";
    case Win::RegQword:
      return "REG_QWORD";
    default:
      return "type " + std::to_string(type);
  }
}

bool IsHour(const TValueRead& value) { return value.IsDword() && value.Number <= 23; }

std::string Shown(const std::string& name, const TValueRead& value) {
  switch (value.Kind) {
    case TValueRead::TKind::Absent:
      return name + " missing";
    case TValueRead::TKind::Dword:
      return name + " " + std::to_string(value.Number) + (value.Number <= 23 ? "" : " (no hour)");
    case TValueRead::TKind::OtherType:
      return name + " " + TypeName(value.Type);
    case TValueRead::TKind::Refused:
      return name + " unreadable (error " + std::to_string(value.Error) + ")";
  }
  return name;
}

// Windows keeps a restart out of [start, end): the end hour itself is outside.
bool Inside(int hour, std::uint32_t start, std::uint32_t end) {
  const int span = (static_cast<int>(end) - static_cast<int>(start) + 24) % 24;
  return (hour - static_cast<int>(start) + 24) % 24 < span;
}

TStatusLine HoursLine(const TStatusFindings& f) {
  const std::string head =
      std::string("Stored active hours (HKLM\\") + SettingsPath + ", 64-bit view): ";
  if (f.Settings.Refused())
    return {head + "could not be read (error " + std::to_string(f.Settings.Error) + ").",
            TVerdict::Unchecked};
  const TValueRead& start = f.Settings.Value("ActiveHoursStart");
  const TValueRead& end = f.Settings.Value("ActiveHoursEnd");
  const std::string both = Shown("ActiveHoursStart", start) + ", " + Shown("ActiveHoursEnd", end);
  if (start.Kind == TValueRead::TKind::Refused || end.Kind == TValueRead::TKind::Refused)
    return {head + both + ".", TVerdict::Unchecked};
  if (!IsHour(start) || !IsHour(end))
    return {head + both + ": not both REG_DWORD hours, so Windows does not go by them.",
            TVerdict::NotInEffect};
  const bool inside = Inside(f.Hour, start.Number, end.Number);
  return {head + both + ", both REG_DWORD hours; the present local time " +
              Clock(f.Hour, f.Minute) + (inside ? " lies inside" : " lies outside") +
              " the window " + Clock(static_cast<int>(start.Number), 0) + "-" +
              Clock(static_cast<int>(end.Number), 0) + ".",
          inside ? TVerdict::InEffect : TVerdict::NotInEffect};
}

TStatusLine RebootLine(const TStatusFindings& f) {
  // Whether a restart is pending does not say whether the protection holds: no weight.
  if (f.RebootRequired == Win::ErrorSuccess)
    return {"Windows Update waits for a restart to finish installing updates (RebootRequired)."};
  if (f.RebootRequired == Win::ErrorFileNotFound)
    return {"No restart is pending for installed updates."};
  return {"Whether a restart is pending could not be read (error " +
          std::to_string(f.RebootRequired) + ")."};
}

TStatusLine VerdictLine(TVerdict verdict) {
  switch (verdict) {
    case TVerdict::InEffect:
      return {"Verdict: in effect (exit code 0).", verdict};
    case TVerdict::Unchecked:
      return {"Verdict: could not be checked (exit code 1).", verdict};
    case TVerdict::NotInEffect:
      return {"Verdict: not in effect (exit code 2).", verdict};
    case TVerdict::Deadline:
      return {"Verdict: in effect, but a deadline policy can force a restart (exit code 3).",
              verdict};
  }
  return {"Verdict: could not be checked (exit code 1).", TVerdict::Unchecked};
}

TVerdict Heavier(TVerdict a, TVerdict b) { return Rank(a) >= Rank(b) ? a : b; }

}  // namespace

std::string TStatusReport::Text() const {
  std::string text;
  for (const auto& line : Lines) text += line.Text + "\r\n";
  return text;
}

TStatusReport JudgeStatus(const TStatusFindings& findings) {
  TStatusReport report;
  report.Lines.push_back(ServiceLine(findings));
  report.Lines.push_back(HoursLine(findings));
  for (auto& line : PolicyLines(findings)) report.Lines.push_back(std::move(line));
  report.Lines.push_back(RebootLine(findings));
  for (const auto& line : report.Lines) report.Verdict = Heavier(report.Verdict, line.Weight);
  report.Lines.push_back(VerdictLine(report.Verdict));
  return report;
}
