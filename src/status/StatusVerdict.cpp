#include "status/StatusVerdict.h"

#include <cctype>
#include <cstdio>

#include "constants/StopCodes.h"
#include "constants/WindowNumbers.h"
#include "constants/WindowsUpdateNames.h"
#include "os/Os.h"
#include "os/WinValues.h"
#include "policies/PolicyRules.h"
#include "status/OtherWriterFinding.h"
#include "status/SettingsKeyAccess.h"

namespace {

std::string Clock(int hour, int minute) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  return text;
}

const char* StateCode(std::uint32_t state) {
  switch (state) {
    case Win::ServiceRunning:
      return "service-running";
    case Win::ServiceStopped:
      return "service-stopped";
    case Win::ServicePaused:
      return "service-paused";
    default:
      return "service-pending";
  }
}

// What the last stopped report said of its cause, in words; empty for an orderly stop.
// Microsoft, SERVICE_STATUS, dwServiceSpecificExitCode: "A service-specific error code that
// the service returns when an error occurs while the service is starting or stopping. This
// value is ignored unless the dwWin32ExitCode member is set to ERROR_SERVICE_SPECIFIC_ERROR."
std::string StopError(const TServiceReading& s) {
  if (!s.Win32ExitCode || *s.Win32ExitCode == Win::ErrorSuccess) return "";
  if (*s.Win32ExitCode != Win::ErrorServiceSpecificError)
    return "Win32 error " + std::to_string(*s.Win32ExitCode);
  const std::uint32_t code = s.ServiceExitCode.value_or(0);
  const char* meaning = StopCodes::MeaningOf(code);
  return "code " + std::to_string(code) + (meaning ? std::string(": ") + meaning : "");
}

// Explains two stops whose Win32 code is no error of the service's own.
// ERROR_SERVICE_NEVER_STARTED, "No attempts to start the service have been made since the last
// boot": what the service manager reports for a service registered or booted and not started since,
// which starting mends. ERROR_PROCESS_ABORTED, "The process terminated unexpectedly": the process
// ended without a stopped report, which starting again may only repeat (the failure actions restart
// it too); the reason is to be found first. Empty for any other stop.
std::string StoppedWithoutError(const TServiceReading& s, TFinding& finding) {
  const std::uint32_t code = s.Win32ExitCode.value_or(Win::ErrorSuccess);
  if (code == Win::ErrorServiceNeverStarted) {
    finding.Cause = "the service has not been started since Windows started";
    return "stopped, not started since Windows started (Win32 code 1077)";
  }
  if (code != Win::ErrorProcessAborted) return "";
  finding.Cause = "the service's process ended without reporting a stop";
  finding.Advice =
      "Starting the service may only end the same way: its process ended without reporting a "
      "stop, and Windows' restarts after a failure end so too. Mend what the lines below name "
      "first (the settings key's permissions, a stored value), or look in the Application "
      "event log for the service's last entries; then start it.";
  return "stopped: its process ended without reporting a stop (Win32 error 1067)";
}

// Gives the way back from a place others can change: there the service stops at every start
// (code StopCodes::UnsafeLocation) and sets itself to manual start.
std::string UnsafeLocationAdvice(const std::string& serviceName) {
  return "The service does not start from where its program lies: at each start it stops at "
         "once and sets itself to manual start. " +
         StartRecoveryAdvice(serviceName);
}

TFinding ServiceFinding(const TStatusReadings& f) {
  const std::string head = "Service " + f.ServiceName + ": ";
  const TServiceReading& s = f.Service;
  if (s.Presence == TServiceReading::TPresence::NotRegistered)
    return {"service-not-registered", TVerdict::NotInEffect,          "", {},
            head + "not registered.", "the service is not registered"};
  if (s.Presence == TServiceReading::TPresence::Unknown)
    return {"service-unchecked",
            TVerdict::Unchecked,
            "",
            {},
            head + "could not be checked (error " + std::to_string(s.Error) + ").",
            "the service could not be checked"};
  TFinding finding{"service-running", TVerdict::InEffect, "", {}, head, ""};
  if (s.State) {
    finding.Code = StateCode(*s.State);
    const std::string error = StopError(s);
    const std::string state =
        error.empty() ? ServiceStateName(*s.State) : "stopped after an error (" + error + ")";
    if (*s.State != Win::ServiceRunning) {
      finding.Weight = TVerdict::NotInEffect;
      finding.Cause = (error.empty() ? "the service is " : "the service ") + state;
    }
    const std::string special = StoppedWithoutError(s, finding);
    finding.Text += special.empty() ? state : special;
    if (s.Win32ExitCode == Win::ErrorServiceSpecificError &&
        s.ServiceExitCode == StopCodes::UnsafeLocation)
      finding.Advice = UnsafeLocationAdvice(f.ServiceName);
  } else {
    finding.Code = "service-unchecked";
    finding.Text += "state could not be read (error " + std::to_string(s.StateError) + ")";
    finding.Weight = TVerdict::Unchecked;
    finding.Cause = "the service's state could not be read";
  }
  if (s.StartType && s.BinaryPath)
    finding.Text +=
        ", " + StartTypeName(*s.StartType) + "; its program is " +
        (ProgramIsThisExe(f) ? "this exe" : ProgramOf(*s.BinaryPath) + ", not this exe");
  else
    finding.Text +=
        "; its registration could not be read (error " + std::to_string(s.ConfigError) + ")";
  finding.Text += ".";
  return finding;
}

// Finds a service that the service control manager reports as not stopped whose process has gone:
// Wine 8 keeps a service RUNNING after its process ended with 1 (the settings key could not be
// opened), and nothing then keeps the active hours. Windows reports such a stop itself
// (1067), which ServiceFinding explains. A process that refuses to be opened only informs: the
// refusal says that a process has the ID, and Microsoft does not say whether a standard user
// may open a LocalSystem process at all.
void ProcessFinding(const TStatusReadings& f, std::vector<TFinding>& out) {
  const TServiceReading& s = f.Service;
  const std::string head = "Service " + f.ServiceName + ": ";
  const std::string id = "process ID " + std::to_string(s.ProcessId);
  if (s.Process == TServiceReading::TProcess::Unchecked) {
    out.push_back({"service-process-unchecked",
                   TVerdict::InEffect,
                   "",
                   {},
                   head + "whether its process (" + id + ") runs could not be checked (error " +
                       std::to_string(s.ProcessError) + ").",
                   ""});
    return;
  }
  if (s.Process != TServiceReading::TProcess::Gone) return;
  const std::string state = s.State ? ServiceStateName(*s.State) : "running";
  TFinding finding{
      "service-process-gone",
      TVerdict::NotInEffect,
      "",
      {},
      head + "reported " + state + ", but its process has gone (" +
          (s.ProcessId == 0    ? "the service manager names none"
           : s.ProcessExitCode ? id + " ended with exit code " + std::to_string(*s.ProcessExitCode)
                               : "no process has " + id) +
          "), so nothing keeps the active hours.",
      "the service's process has gone, though it is reported " + state};
  finding.Advice =
      "The service manager still reports the service as " + state +
      ", but its process has ended. Mend what the other lines name first (the settings key's "
      "permissions, a stored value), then as an administrator stop and start the service (sc "
      "stop " +
      f.ServiceName + ", then sc start " + f.ServiceName + ").";
  out.push_back(std::move(finding));
}

// Finds a running service that Windows will not start again after its next restart: only
// automatic start does that (boot and system start are for drivers, and /install writes
// automatic).
void StartTypeFinding(const TStatusReadings& f, std::vector<TFinding>& out) {
  const TServiceReading& s = f.Service;
  if (!s.State || *s.State != Win::ServiceRunning || !s.StartType) return;
  if (*s.StartType != Win::ServiceDemandStart && *s.StartType != Win::ServiceDisabled) return;
  TFinding finding{"service-not-automatic",
                   TVerdict::NotInEffect,
                   "",
                   {},
                   "Service " + f.ServiceName + ": " + StartTypeName(*s.StartType) +
                       ", so it keeps the active hours only until Windows restarts; then it "
                       "stays stopped.",
                   ""};
  finding.Head = "in effect until the next restart: set automatic start";
  finding.Advice =
      "As an administrator, set the service to start automatically (in Services, "
      "or with sc config " +
      f.ServiceName + " start= auto). It is running now and needs no start.";
  out.push_back(std::move(finding));
}

// Finds a service marked for deletion while it runs: it keeps the active hours until it stops, and
// then the service manager removes it (DeleteService, Remarks: "The database entry is not removed
// until all open handles to the service have been closed by calls to the CloseServiceHandle
// function, and the service is not running. ... If the service cannot be stopped, the
// database entry is removed when the system is restarted."). That is a fixable cause, as a
// manual start is: the protection ends at the next stop or restart.
void MarkedForDeleteFinding(const TStatusReadings& f, std::vector<TFinding>& out) {
  const TServiceReading& s = f.Service;
  const TValueRead& flag = s.Key.Value("DeleteFlag");
  if (s.Presence != TServiceReading::TPresence::Registered || !flag.Present() || flag.Is(0)) return;
  TFinding finding{"service-marked-for-deletion",
                   TVerdict::NotInEffect,
                   s.Key.Path,
                   {{"DeleteFlag", flag}},
                   "Service " + f.ServiceName + ": marked for deletion (" +
                       Shown("DeleteFlag", flag) + " in HKLM\\" + s.Key.Path +
                       "): Windows removes it once it has stopped and no program holds it open, "
                       "at the latest when Windows restarts.",
                   "it is marked for deletion"};
  finding.Head = "in effect until the service stops";
  finding.Advice =
      "The service was uninstalled while it ran and goes at its next stop. To keep it, as an "
      "administrator stop it (sc stop " +
      f.ServiceName +
      "), close the Services console and anything else that holds it open, then run "
      "Quiventhalmor.exe /install and start it.";
  out.push_back(std::move(finding));
}

// Finds a stored value the service's own read fails on (TValueRead::StopsService): the
// service stops at its first update and leaves the value as it is, so starting it again
// cannot help; deleting the value does, for the service writes a missing value.
void UnusableHoursFinding(const TStatusReadings& f, std::vector<TFinding>& out) {
  using namespace WuNames;
  TFinding finding{"hours-unusable", TVerdict::NotInEffect, SettingsKey, {}, "", ""};
  std::string listed;
  for (const char* name : {ActiveHoursStart, ActiveHoursEnd}) {
    const TValueRead& value = f.Settings.Value(name);
    if (!value.StopsService) continue;
    finding.Values.emplace_back(name, value);
    listed += std::string(listed.empty() ? "" : " and ") + name + " (" + TypeName(value.Type) +
              ", " + std::to_string(value.Size) + " bytes)";
  }
  if (finding.Values.empty()) return;
  const bool both = finding.Values.size() == 2;
  const std::string key = std::string("HKLM\\") + SettingsKey;
  std::string commands;
  for (const auto& [name, value] : finding.Values)
    commands += std::string(commands.empty() ? "" : "; ") + "reg delete \"" + key + "\" /v " +
                name + " /f /reg:64";
  const char* them = both ? "them" : "it";
  finding.Text = "Stored " + listed + " in " + key +
                 ": no REG_DWORD the service can read. The service stops at its first update on " +
                 them + " and does not repair " + them + ". Delete " + them + " (" + commands +
                 "), and the service writes the value again within a minute of its next start.";
  finding.Cause = "the service stops on the stored " + listed + ", which it does not repair";
  finding.Advice =
      "Starting the service does not help: it stops again on the value named "
      "below. As an administrator, delete that value, then start the service; it "
      "writes the value again within a minute.";
  out.push_back(std::move(finding));
}

bool IsHour(const TValueRead& value) { return value.IsDword() && value.Number <= 23; }

std::string ShownHour(const char* name, const TValueRead& value) {
  return Shown(name, value) + (value.IsDword() && value.Number > 23 ? " (no hour)" : "");
}

// Windows keeps a restart out of [start, end): the end hour itself is outside. A window of
// no hours, or longer than the longest Windows accepts, is no window Microsoft describes
// ([CSP] Update/ActiveHoursMaxRange: "This value sets max number of active hours from start
// time"): the service writes 12 hours, so it mends either.
TFinding HoursFinding(const TStatusReadings& f) {
  using namespace WuNames;
  const std::string head =
      std::string("Stored active hours (HKLM\\") + SettingsKey + ", 64-bit view): ";
  TFinding finding{"hours-inside", TVerdict::InEffect, SettingsKey, {}, head, ""};
  if (f.Settings.Refused()) {
    finding.Code = "hours-unchecked";
    finding.Weight = TVerdict::Unchecked;
    finding.Text += "could not be read (error " + std::to_string(f.Settings.Error) + ").";
    finding.Cause = "the stored active hours could not be read";
    return finding;
  }
  const TValueRead& start = f.Settings.Value(ActiveHoursStart);
  const TValueRead& end = f.Settings.Value(ActiveHoursEnd);
  finding.Values = {{ActiveHoursStart, start}, {ActiveHoursEnd, end}};
  finding.Text += ShownHour(ActiveHoursStart, start) + ", " + ShownHour(ActiveHoursEnd, end);
  if (start.Kind == TValueRead::TKind::Refused || end.Kind == TValueRead::TKind::Refused) {
    finding.Code = "hours-unchecked";
    finding.Weight = TVerdict::Unchecked;
    finding.Text += ".";
    finding.Cause = "the stored active hours could not be read";
    return finding;
  }
  if (!IsHour(start) || !IsHour(end)) {
    finding.Code = "hours-invalid";
    finding.Weight = TVerdict::NotInEffect;
    finding.Text += start.IsDword() && end.IsDword()
                        ? ": not both hours from 0 to 23, so Windows does not go by them."
                        : ": not both REG_DWORD hours, so Windows does not go by them.";
    finding.Cause = "the stored active hours are not both hours";
    return finding;
  }
  const std::uint32_t span = (end.Number + 24 - start.Number) % 24;
  const std::uint32_t longest = MaxActiveHoursRange(f.Policies);
  const std::string window = " the window " + Clock(static_cast<int>(start.Number), 0) + "-" +
                             Clock(static_cast<int>(end.Number), 0);
  if (span == 0 || span > longest) {
    // Under a policy's maximum shorter than the service's window, no window the service
    // writes is valid: that weighs as the policy does, for only its owner can change it.
    const bool policy = longest < static_cast<std::uint32_t>(ServiceWindowHours);
    finding.Code = "hours-invalid";
    finding.Weight = policy ? TVerdict::PolicyOverride : TVerdict::NotInEffect;
    finding.Text +=
        ": " + window.substr(1) + " spans " + std::to_string(span) + " hours, not 1 to " +
        std::to_string(longest) + ", so Windows does not go by it" +
        (policy
             ? "; the service's " + std::to_string(ServiceWindowHours) + " hours do not fit either."
             : ".");
    finding.Cause = policy ? "a policy limits the active hours to fewer than the service's " +
                                 std::to_string(ServiceWindowHours)
                           : "the stored window is longer than Windows accepts";
    return finding;
  }
  const bool inside = (static_cast<std::uint32_t>(f.Hour) + 24 - start.Number) % 24 < span;
  finding.Text += ", both hours; the present local time " + Clock(f.Hour, f.Minute) +
                  (inside ? " lies inside" : " lies outside") + window + ".";
  if (!inside) {
    finding.Code = "hours-outside";
    finding.Weight = TVerdict::NotInEffect;
    finding.Cause = "the present time lies outside the stored active hours";
  }
  return finding;
}

// Says whether a restart is pending, with no weight: that does not say whether the protection
// holds.
TFinding RebootFinding(const TStatusReadings& f) {
  const char* key = WuNames::RebootRequiredKey;
  if (f.RebootRequired == Win::ErrorSuccess)
    return {"reboot-pending",
            TVerdict::InEffect,
            key,
            {},
            "Windows Update waits for a restart to finish installing updates (RebootRequired).",
            ""};
  if (f.RebootRequired == Win::ErrorFileNotFound)
    return {"no-reboot-pending",
            TVerdict::InEffect,
            key,
            {},
            "No restart is pending for installed updates.",
            ""};
  return {"reboot-pending-unchecked",
          TVerdict::InEffect,
          key,
          {},
          "Whether a restart is pending could not be read (error " +
              std::to_string(f.RebootRequired) + ").",
          ""};
}

// Finds whether others can change what the service control manager runs as LocalSystem. Where
// they can, or where the program leads cannot be found, the service refuses to start (as
// its own check at each start does), so that weighs as a stopped service does; where the
// permissions could not be read only informs. Nothing is said while the location is safe.
void LocationFinding(const TStatusReadings& f, std::vector<TFinding>& out) {
  if (!f.LocationChecked || !f.LocationProblem) return;
  const TLocationProblem& problem = *f.LocationProblem;
  if (problem.Kind == TLocationProblem::TKind::Unreadable) {
    out.push_back({"program-location-unchecked",
                   TVerdict::InEffect,
                   "",
                   {},
                   "Whether others can change the service's program could not be checked: " +
                       EnglishReason(problem) + ".",
                   ""});
    return;
  }
  const bool lost = problem.Kind == TLocationProblem::TKind::Unresolved;
  TFinding finding{"program-location-unsafe",
                   TVerdict::NotInEffect,
                   "",
                   {},
                   std::string(lost ? "Where the service's program leads could not be found"
                                    : "The service's program lies where others can change it, "
                                      "and run code as LocalSystem") +
                       ", so the service does not start from there: " + EnglishReason(problem) +
                       ".",
                   lost ? "where the service's program leads could not be found"
                        : "the service's program lies where others can change it"};
  finding.Advice = UnsafeLocationAdvice(f.ServiceName);
  out.push_back(std::move(finding));
}

// Finds the classic unquoted service path: without quotes the service control manager takes each
// blank in turn for the end of the program's name. Microsoft, "CreateProcessW function",
// lpApplicationName: for "c:\program files\sub dir\program name" "the system tries to
// interpret the possibilities in the following order: c:\program.exe c:\program
// files\sub.exe ..."; "Installing a Service": "In case the path contains a space, it must
// be quoted". It weighs nothing: whether a program can be put at one of those places is
// the permissions' matter, and Windows' defaults let no standard user write to C:\ or
// C:\Program Files. /install always quotes; Wine's msi does not.
void ImagePathFinding(const TStatusReadings& f, std::vector<TFinding>& out) {
  if (!f.Service.BinaryPath) return;
  const std::string& path = *f.Service.BinaryPath;
  if (path.empty() || path.front() == '"') return;
  // What comes after the program's ".exe" are its arguments, whose blanks are harmless.
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t exe = lower.find(".exe");
  if (path.substr(0, exe == std::string::npos ? exe : exe + 4).find(' ') == std::string::npos)
    return;
  out.push_back({"image-path-unquoted",
                 TVerdict::InEffect,
                 "",
                 {},
                 "The service's program path has a blank and no quotes, so Windows may start "
                 "another program at a blank first: " +
                     path + ".",
                 ""});
}

}  // namespace

std::string ServiceStateName(std::uint32_t state) {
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

// Returns what lies inside the quotes of a quoted command line (as /install writes it), else
// all of it (as some installers write it).
std::string ProgramOf(const std::string& commandLine) {
  if (!commandLine.empty() && commandLine.front() == '"') {
    const std::size_t close = commandLine.find('"', 1);
    return commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return commandLine;
}

bool ProgramIsThisExe(const TStatusReadings& f) {
  return f.Service.BinaryPath &&
         Os::EqualsOrdinalIgnoreCase(ProgramOf(*f.Service.BinaryPath), f.ThisExe);
}

namespace {

using TSource = void (*)(const TStatusReadings&, std::vector<TFinding>&);

// Lists where the findings come from, in the order the report shows them. A finding that only
// informs (weight InEffect) is one more row here; the text, the dialog and the JSON show it
// and the verdict stays as it was.
constexpr TSource Sources[] = {
    // The causes that explain why the service is stopped come first and lead the verdict, the
    // location first of all, for from there it does not start at all.
    LocationFinding,
    SettingsAccessFinding,
    UnusableHoursFinding,
    [](const TStatusReadings& f, std::vector<TFinding>& out) { out.push_back(ServiceFinding(f)); },
    ProcessFinding,
    MarkedForDeleteFinding,
    StartTypeFinding,
    ImagePathFinding,
    SettingsAccessUnchecked,
    // Another writer comes before the hours: in a gap between its write and the service's,
    // the writer is the cause to mend, not the service.
    OtherWriterFinding,
    [](const TStatusReadings& f, std::vector<TFinding>& out) { out.push_back(HoursFinding(f)); },
    [](const TStatusReadings& f, std::vector<TFinding>& out) {
      for (auto& finding : PolicyAndDeadlineFindings(f.Policies)) out.push_back(std::move(finding));
    },
    [](const TStatusReadings& f, std::vector<TFinding>& out) { out.push_back(RebootFinding(f)); },
};

}  // namespace

TStatusReport JudgeStatus(const TStatusReadings& findings) {
  std::vector<TFinding> all;
  for (const TSource source : Sources) source(findings, all);
  return ReportOf(std::move(all));
}
