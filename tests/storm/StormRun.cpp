#include "StormRun.h"

#include <algorithm>
#include <utility>

#include "StormRoles.h"

namespace storm {
namespace {

// Limits for a hang only: every one is far above what a healthy run takes, and none of
// them is a measure of speed.
constexpr double StartTimeoutMs = 20000;
constexpr double SettleTimeoutMs = 10000;
constexpr double HoursTimeoutMs = 10000;
constexpr DWORD ExitTimeoutMs = 10000;
// A state unchanged for this long, three passes of the worker loop, has settled.
constexpr double QuietMs = 300;
// How long a lost stop is waited for before the run calls it lost.
constexpr double LostStopMs = 3000;

enum TKind : std::size_t { KindStart, KindStop, KindPause, KindContinue };

std::string Code(DWORD code) { return std::to_string(code); }

const char* ControlName(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      return "stop";
    case SERVICE_CONTROL_PAUSE:
      return "pause";
    case SERVICE_CONTROL_CONTINUE:
      return "continue";
    case SERVICE_CONTROL_INTERROGATE:
      return "interrogate";
    default:
      return "control";
  }
}

TKind KindOf(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      return KindStop;
    case SERVICE_CONTROL_PAUSE:
      return KindPause;
    default:
      return KindContinue;
  }
}

// The answers to a control that the service is not ready for yet.
bool RefusedWhileStarting(DWORD code) {
  return code == ERROR_SERVICE_CANNOT_ACCEPT_CTRL || code == ERROR_INVALID_SERVICE_CONTROL;
}

std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

TStorm::TStorm(const TOptions& options, SC_HANDLE service)
    : FOptions(options), FService(service), FImage(kit::ImageNameOf(service)) {}

std::vector<std::string> TStorm::AllScenarios() {
  // several-stops last: under Wine it leaves the service control manager reporting a
  // state that no process stands behind any more.
  return {"cycles",           "pairs",           "stop-paused",  "interrogate-paused",
          "stop-after-start", "several-clients", "several-stops"};
}

int TStorm::Run(const std::string& scenario) {
  using TScenario = void (TStorm::*)(TTally&);
  static const std::pair<const char*, TScenario> Table[] = {
      {"cycles", &TStorm::Cycles},
      {"pairs", &TStorm::Pairs},
      {"stop-paused", &TStorm::StopPaused},
      {"interrogate-paused", &TStorm::InterrogatePaused},
      {"stop-after-start", &TStorm::StopAfterStart},
      {"several-clients", &TStorm::SeveralClients},
      {"several-stops", &TStorm::SeveralStops},
  };
  for (const auto& [name, run] : Table) {
    if (scenario != name) continue;
    TTally tally;
    tally.Scenario = name;
    const double started = kit::NowMs();
    EnsureStopped(tally);
    (this->*run)(tally);
    tally.Extra += " seconds=" + kit::Fixed((kit::NowMs() - started) / 1000.0);
    Summary(tally);
    return tally.Violations;
  }
  return -1;
}

// ---- Scenarios ------------------------------------------------------------------------

void TStorm::Cycles(TTally& tally) {
  for (int i = 0; i < FOptions.Cycles; ++i) {
    kit::THandle process;
    if (StartRun(tally, process)) StopRun(tally, process);
  }
}

void TStorm::Pairs(TTally& tally) {
  kit::THandle process;
  if (!StartRun(tally, process)) return;
  int pairs = 0;
  for (int i = 0; i < FOptions.Pairs; ++i) {
    if (!Request(tally, SERVICE_CONTROL_PAUSE, SERVICE_PAUSED)) break;
    if (!Request(tally, SERVICE_CONTROL_CONTINUE, SERVICE_RUNNING)) break;
    ++pairs;
  }
  tally.Extra += " pairs=" + std::to_string(pairs);
  StopRun(tally, process);
}

void TStorm::StopPaused(TTally& tally) {
  kit::THandle process;
  if (!StartRun(tally, process)) return;
  if (Request(tally, SERVICE_CONTROL_PAUSE, SERVICE_PAUSED)) StopRun(tally, process);
}

void TStorm::InterrogatePaused(TTally& tally) {
  kit::THandle process;
  if (!StartRun(tally, process)) return;
  // Interrogate answers with the state the service reports; in both states it must be the
  // one it is in, and asking must not move it.
  const std::pair<DWORD, DWORD> Steps[] = {{SERVICE_CONTROL_PAUSE, SERVICE_PAUSED},
                                           {SERVICE_CONTROL_CONTINUE, SERVICE_RUNNING}};
  int answered = 0;
  for (const auto& [control, settled] : Steps) {
    if (!Request(tally, control, settled)) break;
    SERVICE_STATUS status{};
    if (!ControlService(FService, SERVICE_CONTROL_INTERROGATE, &status)) {
      Violation(tally, std::string("interrogate in ") + kit::StateName(settled) +
                           " failed, error " + Code(GetLastError()));
      continue;
    }
    if (status.dwCurrentState != settled)
      Violation(tally, std::string("interrogate in ") + kit::StateName(settled) + " answered " +
                           kit::StateName(status.dwCurrentState));
    // A few passes of the worker loop: the state must stay where it is.
    Sleep(300);
    const auto after = kit::QueryStatus(FService);
    if (!after || after->dwCurrentState != settled)
      Violation(tally, std::string("after interrogate in ") + kit::StateName(settled) +
                           " the state is " +
                           (after ? kit::StateName(after->dwCurrentState) : "unknown"));
    ++answered;
  }
  tally.Extra += " interrogated=" + std::to_string(answered);
  StopRun(tally, process);
}

// A stop sent the moment StartService returns. The service accepts no control while it
// reports START_PENDING, so the service control manager may refuse it (Windows answers
// 1061, Wine 8 1052); a refused stop is sent again, as a client would, until one is taken.
// Whichever way, the service must end STOPPED and not run on.
void TStorm::StopAfterStart(TTally& tally) {
  int passed = 0, refused = 0, lost = 0;
  std::string refusals;  // each answer a refused stop got, once
  for (int i = 0; i < FOptions.QuickStops; ++i) {
    ++tally.Runs;
    SeedActiveHours(FRun++);
    const double origin = kit::NowMs();
    if (!StartServiceW(FService, 0, nullptr)) {
      Violation(tally, "StartService failed, error " + Code(GetLastError()));
      continue;
    }
    // Opened before the stop, so that its exit can be checked however quickly it comes.
    const auto first = kit::QueryStatus(FService);
    kit::THandle process(first && first->dwProcessId != 0
                             ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                           first->dwProcessId)
                             : nullptr);
    DWORD code = ERROR_SUCCESS;
    SERVICE_STATUS status{};
    while (!ControlService(FService, SERVICE_CONTROL_STOP, &status)) {
      code = GetLastError();
      if (!RefusedWhileStarting(code) || kit::NowMs() - origin > StartTimeoutMs) break;
      ++refused;
      if (refusals.find(Code(code)) == std::string::npos)
        refusals += (refusals.empty() ? "" : ",") + Code(code);
      code = ERROR_SUCCESS;
      Sleep(1);
    }
    if (code != ERROR_SUCCESS)
      Violation(tally, "stop right after start failed, error " + Code(code));
    const double stopSent = kit::NowMs();
    auto stopped = kit::WaitForState(FService, SERVICE_STOPPED, stopSent, LostStopMs, tally.Watch);
    if (!process && stopped.ProcessId != 0)
      process.reset(
          OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, stopped.ProcessId));
    if (!stopped.Reached) {
      ++lost;
      Violation(tally, std::string("stop right after start was lost: the service is ") +
                           kit::StateName(stopped.Last.dwCurrentState) + " " +
                           kit::Fixed(LostStopMs, 0) + " ms later");
      // Stopped all the same, so that the next run starts from STOPPED.
      kit::WaitForState(FService, SERVICE_RUNNING, kit::NowMs(), SettleTimeoutMs, tally.Watch);
      ControlService(FService, SERVICE_CONTROL_STOP, &status);
      stopped =
          kit::WaitForState(FService, SERVICE_STOPPED, kit::NowMs(), SettleTimeoutMs, tally.Watch);
    } else {
      Settle(tally, KindStop, stopped.ElapsedMs);
      ++passed;
    }
    CheckEnded(tally, stopped, process);
  }
  tally.Extra += " stop_passed=" + std::to_string(passed) +
                 " stop_refused=" + std::to_string(refused) +
                 " refused_with=" + (refusals.empty() ? "none" : refusals) +
                 " stop_lost=" + std::to_string(lost);
}

// Starts from several processes at once (exactly one may succeed), then pause, continue
// and interrogate from several processes at once, while this one watches the states.
void TStorm::SeveralClients(TTally& tally) {
  ++tally.Runs;
  SeedActiveHours(FRun++);
  const double origin = kit::NowMs();
  const auto starts = RunChildren(tally, "start", false);
  const auto winners = std::count(starts.begin(), starts.end(), DWORD{ERROR_SUCCESS});
  const auto already =
      std::count(starts.begin(), starts.end(), DWORD{ERROR_SERVICE_ALREADY_RUNNING});
  if (winners != 1 || winners + already != static_cast<long>(starts.size()))
    Violation(tally, "starts from " + std::to_string(starts.size()) + " clients: " +
                         std::to_string(winners) + " succeeded, " + std::to_string(already) +
                         " were told it runs already, the rest failed otherwise");
  const auto running =
      kit::WaitForState(FService, SERVICE_RUNNING, origin, StartTimeoutMs, tally.Watch);
  if (!running.Reached) {
    Violation(tally, std::string("not RUNNING after the starts but ") +
                         kit::StateName(running.Last.dwCurrentState));
    EnsureStopped(tally);
    return;
  }
  Settle(tally, KindStart, running.ElapsedMs);
  kit::THandle process(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running.ProcessId));
  if (WaitForActiveHours(tally, origin)) ++tally.HoursRight;

  const auto controls = RunChildren(tally, "controls", true);
  const auto clean = std::count(controls.begin(), controls.end(), DWORD{0});
  if (clean != static_cast<long>(controls.size()))
    Violation(tally, std::to_string(controls.size() - static_cast<std::size_t>(clean)) +
                         " control clients had unexpected answers");
  // The control clients are done once their requests are queued; the service works
  // through the queue pass by pass. It has drained it when its state has stood still,
  // RUNNING or PAUSED, for a few passes.
  const double drainOrigin = kit::NowMs();
  double quietSince = drainOrigin;
  DWORD state = 0;
  kit::TWaitResult rest;
  for (;;) {
    rest = kit::WaitForState(FService, SERVICE_RUNNING, drainOrigin, 0, tally.Watch);
    const double now = kit::NowMs();
    if (rest.Last.dwCurrentState != state) {
      state = rest.Last.dwCurrentState;
      quietSince = now;
    }
    const bool resting = state == SERVICE_RUNNING || state == SERVICE_PAUSED;
    if (resting && now - quietSince > QuietMs) break;
    if (now - drainOrigin > SettleTimeoutMs) {
      Violation(tally, std::string("after the control clients the service is still moving, now ") +
                           kit::StateName(state));
      break;
    }
    Sleep(1);
  }
  tally.Extra += " drained_ms=" + kit::Fixed(quietSince - drainOrigin);
  tally.Extra += std::string(" rested=") + kit::StateName(rest.Last.dwCurrentState) +
                 " clients=" + std::to_string(FOptions.Clients) +
                 " requests_each=" + std::to_string(FOptions.Requests);
  if (rest.Last.dwCurrentState == SERVICE_PAUSED)
    Request(tally, SERVICE_CONTROL_CONTINUE, SERVICE_RUNNING);

  StopRun(tally, process);
}

// Stops from several processes at once. Wine 8 ends the service's process at once when a
// second control arrives after a stop (before the service has even seen the first), and
// its service control manager then goes on reporting the last state the process gave.
// So only this holds under Wine, and is checked: one stop is taken or the process is
// ended, and no process of the service is left. What the service control manager reports
// afterwards is printed, not judged.
void TStorm::SeveralStops(TTally& tally) {
  kit::THandle process;
  if (!StartRun(tally, process)) return;
  const double origin = kit::NowMs();
  const auto stops = RunChildren(tally, "stop", true);
  std::string answers;
  for (const DWORD code : stops) answers += (answers.empty() ? "" : ",") + Code(code);
  const auto stopped =
      kit::WaitForState(FService, SERVICE_STOPPED, origin, LostStopMs, tally.Watch);
  tally.Extra += " stop_answers=" + answers +
                 " scm_state_after=" + kit::StateName(stopped.Last.dwCurrentState);
  if (!process) {
    Violation(tally, "the service's process could not be opened");
  } else if (WaitForSingleObject(process.get(), ExitTimeoutMs) != WAIT_OBJECT_0) {
    Violation(tally, "the service's process is still there after the stops");
  } else {
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    tally.Extra += " process_exit=" + Code(exitCode);
  }
  const int left = kit::CountProcesses(FImage);
  if (left != 0)
    Violation(tally, std::to_string(left) + " processes of " + kit::Narrow(FImage) + " left");
  if (stopped.Reached) Settle(tally, KindStop, stopped.ElapsedMs);
}

// ---- Steps of a run ---------------------------------------------------------------------

void TStorm::Violation(TTally& tally, const std::string& what) {
  ++tally.Violations;
  kit::Line("violation scenario=" + tally.Scenario + " run=" + std::to_string(tally.Runs) +
            " what=\"" + what + "\"");
}

void TStorm::EnsureStopped(TTally& tally) {
  kit::TPendingWatch ignored;
  auto status = kit::QueryStatus(FService);
  if (!status || status->dwCurrentState == SERVICE_STOPPED) return;
  kit::Line("note scenario=" + tally.Scenario + " found the service " +
            kit::StateName(status->dwCurrentState) + ", stopping it first");
  kit::WaitForState(FService, SERVICE_RUNNING, kit::NowMs(), SettleTimeoutMs, ignored);
  SERVICE_STATUS plain{};
  ControlService(FService, SERVICE_CONTROL_STOP, &plain);
  if (!kit::WaitForState(FService, SERVICE_STOPPED, kit::NowMs(), SettleTimeoutMs, ignored).Reached)
    Violation(tally, "the service could not be brought to STOPPED before the run");
}

void TStorm::SeedActiveHours(int run) {
  HKEY raw = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kit::SettingsKey, 0, nullptr, 0,
                      KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &raw, nullptr) != ERROR_SUCCESS)
    return;
  const kit::TKey key(raw);
  if (run % 2 == 0) {
    RegDeleteValueW(key.get(), kit::StartName);
    RegDeleteValueW(key.get(), kit::EndName);
    return;
  }
  SYSTEMTIME local;
  GetLocalTime(&local);
  // Both wrong, whatever the hour: the service must write both.
  const DWORD start = (local.wHour + 5u) % 24u;
  const DWORD end = (local.wHour + 3u) % 24u;
  RegSetValueExW(key.get(), kit::StartName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start),
                 sizeof start);
  RegSetValueExW(key.get(), kit::EndName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&end),
                 sizeof end);
}

bool TStorm::StartRun(TTally& tally, kit::THandle& process) {
  ++tally.Runs;
  SeedActiveHours(FRun++);
  const double origin = kit::NowMs();
  if (!StartServiceW(FService, 0, nullptr)) {
    Violation(tally, "StartService failed, error " + Code(GetLastError()));
    return false;
  }
  const auto running =
      kit::WaitForState(FService, SERVICE_RUNNING, origin, StartTimeoutMs, tally.Watch);
  if (running.ProcessId != 0)
    process.reset(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running.ProcessId));
  if (!running.Reached) {
    Violation(tally, std::string("not RUNNING after start but ") +
                         kit::StateName(running.Last.dwCurrentState));
    EnsureStopped(tally);
    return false;
  }
  Settle(tally, KindStart, running.ElapsedMs);
  if (WaitForActiveHours(tally, origin)) ++tally.HoursRight;
  return true;
}

bool TStorm::WaitForActiveHours(TTally& tally, double originMs) {
  kit::TActiveHours hours;
  while (!kit::ReadActiveHoursRight(hours)) {
    if (kit::NowMs() - originMs > HoursTimeoutMs) {
      Violation(tally, "active hours not right after start: " + kit::HoursWords(hours));
      return false;
    }
    Sleep(2);
  }
  tally.MaxHoursMs = std::max(tally.MaxHoursMs, kit::NowMs() - originMs);
  // Nobody writes the 32-bit view here: anything in it came from a service that missed
  // the 64-bit one, as an x86 exe opening the key without KEY_WOW64_64KEY would.
  const auto stray = kit::ReadActiveHours(KEY_WOW64_32KEY);
  if (stray.Start || stray.End) {
    Violation(tally, "active hours in the 32-bit view: " + kit::HoursWords(stray));
    return false;
  }
  return true;
}

bool TStorm::Request(TTally& tally, DWORD control, DWORD settled) {
  SERVICE_STATUS status{};
  const double origin = kit::NowMs();
  if (!ControlService(FService, control, &status)) {
    Violation(tally, std::string(ControlName(control)) + " failed, error " + Code(GetLastError()));
    return false;
  }
  const auto result = kit::WaitForState(FService, settled, origin, SettleTimeoutMs, tally.Watch);
  if (!result.Reached) {
    Violation(tally, std::string(ControlName(control)) + " left the service " +
                         kit::StateName(result.Last.dwCurrentState) + " instead of " +
                         kit::StateName(settled));
    return false;
  }
  Settle(tally, KindOf(control), result.ElapsedMs);
  return true;
}

void TStorm::StopRun(TTally& tally, kit::THandle& process) {
  SERVICE_STATUS status{};
  const double origin = kit::NowMs();
  if (!ControlService(FService, SERVICE_CONTROL_STOP, &status))
    Violation(tally, "stop failed, error " + Code(GetLastError()));
  const auto stopped =
      kit::WaitForState(FService, SERVICE_STOPPED, origin, SettleTimeoutMs, tally.Watch);
  if (stopped.Reached) Settle(tally, KindStop, stopped.ElapsedMs);
  CheckEnded(tally, stopped, process);
}

void TStorm::CheckEnded(TTally& tally, const kit::TWaitResult& stopped, kit::THandle& process) {
  const int before = tally.Violations;
  if (!stopped.Reached) {
    Violation(tally, std::string("ended ") + kit::StateName(stopped.Last.dwCurrentState) +
                         ", not STOPPED");
  } else if (stopped.Last.dwWin32ExitCode != 0 || stopped.Last.dwServiceSpecificExitCode != 0) {
    Violation(tally, "STOPPED with exit code " + Code(stopped.Last.dwWin32ExitCode) + "/" +
                         Code(stopped.Last.dwServiceSpecificExitCode));
  }
  if (!process) {
    Violation(tally, "the service's process could not be opened");
  } else if (WaitForSingleObject(process.get(), ExitTimeoutMs) != WAIT_OBJECT_0) {
    Violation(tally, "the service's process is still there after STOPPED");
  } else {
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    if (exitCode != 0) Violation(tally, "the service's process exited with " + Code(exitCode));
  }
  const int left = kit::CountProcesses(FImage);
  if (left != 0)
    Violation(tally, std::to_string(left) + " processes of " + kit::Narrow(FImage) + " left");
  process.reset();
  if (tally.Violations == before) ++tally.CleanStops;
}

void TStorm::Settle(TTally& tally, DWORD kind, double elapsedMs) {
  double& longest = tally.MaxSettleMs[kind];
  longest = std::max(longest, elapsedMs);
  if (elapsedMs > static_cast<double>(tally.Watch.WaitHintMs()))
    Violation(tally, std::string("a pending state lasted ") + kit::Fixed(elapsedMs) +
                         " ms, over the wait hint");
}

void TStorm::Summary(const TTally& tally) {
  if (tally.Watch.OutlivedWaitHint()) {
    kit::Line("violation scenario=" + tally.Scenario + " what=\"a pending state was seen for " +
              kit::Fixed(tally.Watch.MaxAny()) + " ms, over the wait hint\"");
  }
  const int violations = tally.Violations + (tally.Watch.OutlivedWaitHint() ? 1 : 0);
  const auto& s = tally.MaxSettleMs;
  kit::Line("scenario=" + tally.Scenario + " runs=" + std::to_string(tally.Runs) + " clean_stops=" +
            std::to_string(tally.CleanStops) + " hours_right=" + std::to_string(tally.HoursRight) +
            " max_start_ms=" + kit::Fixed(s[KindStart]) + " max_stop_ms=" +
            kit::Fixed(s[KindStop]) + " max_pause_ms=" + kit::Fixed(s[KindPause]) +
            " max_continue_ms=" + kit::Fixed(s[KindContinue]) +
            " max_hours_ms=" + kit::Fixed(tally.MaxHoursMs) + " seen_" + tally.Watch.Words() +
            tally.Extra + " violations=" + std::to_string(violations) +
            " result=" + (violations == 0 ? "ok" : "FAIL"));
}

// ---- Children -----------------------------------------------------------------------------

std::vector<DWORD> TStorm::RunChildren(TTally& tally, const std::string& role, bool watchStatus) {
  const std::wstring gun =
      L"QuiventhalmorStorm." + std::to_wstring(GetCurrentProcessId()) + L"." + kit::Widen(role);
  const kit::THandle shot(CreateEventW(nullptr, TRUE, FALSE, GunEventName(gun).c_str()));
  const kit::THandle ready(
      CreateSemaphoreW(nullptr, 0, FOptions.Clients, ReadySemaphoreName(gun).c_str()));
  std::vector<kit::THandle> children;
  const std::wstring self = OwnPath();
  for (int i = 0; i < FOptions.Clients; ++i) {
    std::wstring command = L"\"" + self + L"\" --role " + kit::Widen(role) + L" --index " +
                           std::to_wstring(i) + L" --gun " + gun + L" --service \"" +
                           FOptions.Service + L"\" --requests " +
                           std::to_wstring(FOptions.Requests);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
      Violation(tally,
                "client " + std::to_string(i) + " not started, error " + Code(GetLastError()));
      continue;
    }
    CloseHandle(info.hThread);
    children.emplace_back(info.hProcess);
  }
  // Fired once all wait for it, so that their first requests meet.
  for (std::size_t i = 0; i < children.size(); ++i) WaitForSingleObject(ready.get(), 30000);
  SetEvent(shot.get());
  std::vector<DWORD> codes;
  for (const auto& child : children) {
    while (WaitForSingleObject(child.get(), watchStatus ? 0 : 60000) == WAIT_TIMEOUT) {
      if (const auto status = kit::QueryStatus(FService))
        tally.Watch.See(status->dwCurrentState, status->dwWaitHint, kit::NowMs());
      Sleep(1);
    }
    DWORD code = 1;
    GetExitCodeProcess(child.get(), &code);
    codes.push_back(code);
  }
  tally.Watch.Break();
  return codes;
}

}  // namespace storm
