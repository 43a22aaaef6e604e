// The storm's table of scenarios and the steps every scenario is made of; each scenario
// is a file of its own (StormCycles.cpp, StormPairs.cpp, ...).
#include "StormRun.h"

#include <algorithm>
#include <utility>

#include "StormRoles.h"
#include "StormSteps.h"

namespace storm {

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
  const auto exitCode = CheckProcessGone(tally, process, "STOPPED");
  if (exitCode && *exitCode != 0)
    Violation(tally, "the service's process exited with " + Code(*exitCode));
  process.reset();
  if (tally.Violations == before) ++tally.CleanStops;
}

std::optional<DWORD> TStorm::CheckProcessGone(TTally& tally, kit::THandle& process,
                                              const char* after) {
  std::optional<DWORD> exitCode;
  if (!process) {
    Violation(tally, "the service's process could not be opened");
  } else if (WaitForSingleObject(process.get(), ExitTimeoutMs) != WAIT_OBJECT_0) {
    Violation(tally, std::string("the service's process is still there after ") + after);
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    exitCode = code;
  }
  const int left = kit::CountProcesses(FImage);
  if (left != 0)
    Violation(tally, std::to_string(left) + " processes of " + kit::Narrow(FImage) + " left");
  return exitCode;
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
