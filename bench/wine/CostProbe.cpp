// The cost benchmark's hands inside the Wine session: starts and stops a service through
// the service control manager and prints how long each took, as key=value words.
//
//   CostProbe start SERVICE [--hours]    StartService to RUNNING; with --hours the values
//                                        are removed first and the time to both written
//                                        is given too
//   CostProbe stop SERVICE               stop to STOPPED
//   CostProbe stop-latency SERVICE N     N runs of start, a while RUNNING, stop to STOPPED
//
// Exit code 1 when the service did not do what was asked; the times are only printed.
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "ScmKit.h"

namespace {

constexpr double TimeoutMs = 20000;

struct TProbe {
  SC_HANDLE Service;
  std::string Name;
  kit::TPendingWatch Watch;

  bool Fail(const std::string& what) {
    kit::Line("service=" + Name + " error=\"" + what + "\"");
    return false;
  }

  bool Start(bool hours, double& toRunningMs, double& toHoursMs, DWORD& pid) {
    if (hours) {
      HKEY raw = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kit::SettingsKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                        &raw) == ERROR_SUCCESS) {
        const kit::TKey key(raw);
        RegDeleteValueW(key.get(), kit::StartName);
        RegDeleteValueW(key.get(), kit::EndName);
      }
    }
    const double origin = kit::NowMs();
    if (!StartServiceW(Service, 0, nullptr))
      return Fail("StartService error " + std::to_string(GetLastError()));
    const auto running = kit::WaitForState(Service, SERVICE_RUNNING, origin, TimeoutMs, Watch);
    if (!running.Reached) return Fail("not RUNNING");
    toRunningMs = running.ElapsedMs;
    pid = running.ProcessId;
    if (!hours) return true;
    kit::TActiveHours values;
    while (!kit::ReadActiveHoursRight(values)) {
      if (kit::NowMs() - origin > TimeoutMs) return Fail("values not written");
      Sleep(1);
    }
    toHoursMs = kit::NowMs() - origin;
    return true;
  }

  // Stop to STOPPED, and on to the end of the process, so the next start is a new one.
  bool Stop(double& stopMs, DWORD pid) {
    const kit::THandle process(pid != 0 ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr);
    SERVICE_STATUS status{};
    const double origin = kit::NowMs();
    if (!ControlService(Service, SERVICE_CONTROL_STOP, &status))
      return Fail("stop error " + std::to_string(GetLastError()));
    const auto stopped = kit::WaitForState(Service, SERVICE_STOPPED, origin, TimeoutMs, Watch);
    if (!stopped.Reached) return Fail("not STOPPED");
    stopMs = stopped.ElapsedMs;
    if (process) WaitForSingleObject(process.get(), static_cast<DWORD>(TimeoutMs));
    return true;
  }
};

int StopLatency(TProbe& probe, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    double running = 0, hours = 0, stop = 0;
    DWORD pid = 0;
    if (!probe.Start(false, running, hours, pid)) return 1;
    // Past the first update, and each stop at another point of the 100 ms sleep.
    Sleep(static_cast<DWORD>(300 + (i * 37) % 100));
    if (!probe.Stop(stop, pid)) return 1;
    times.push_back(stop);
  }
  std::string all;
  for (const double t : times) all += (all.empty() ? "" : ",") + kit::Fixed(t);
  std::sort(times.begin(), times.end());
  const double median = times.empty() ? 0
                        : times.size() % 2
                            ? times[times.size() / 2]
                            : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
  kit::Line("service=" + probe.Name + " stops=" + std::to_string(runs) + " stop_median_ms=" +
            kit::Fixed(median) + " stop_worst_ms=" + kit::Fixed(times.empty() ? 0 : times.back()) +
            " stop_all_ms=" + all);
  return 0;
}

int Usage() {
  kit::Line("usage: CostProbe start SERVICE [--hours] | stop SERVICE | stop-latency SERVICE N");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return Usage();
  const std::wstring command = argv[1];
  const kit::TScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  const kit::TScHandle service(
      manager ? OpenServiceW(manager.get(), argv[2],
                             SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS)
              : nullptr);
  TProbe probe{service.get(), kit::Narrow(argv[2]), {}};
  if (!service) return probe.Fail("cannot be opened, error " + std::to_string(GetLastError())), 1;

  if (command == L"start") {
    const bool hours = argc > 3 && std::wstring(argv[3]) == L"--hours";
    double running = 0, toHours = 0;
    DWORD pid = 0;
    if (!probe.Start(hours, running, toHours, pid)) return 1;
    kit::Line("service=" + probe.Name + " start_to_running_ms=" + kit::Fixed(running) +
              (hours ? " start_to_hours_ms=" + kit::Fixed(toHours) : "") +
              " pid=" + std::to_string(pid));
    return 0;
  }
  if (command == L"stop") {
    const auto status = kit::QueryStatus(service.get());
    double stop = 0;
    if (!probe.Stop(stop, status ? status->dwProcessId : 0)) return 1;
    kit::Line("service=" + probe.Name + " stop_ms=" + kit::Fixed(stop));
    return 0;
  }
  if (command == L"stop-latency" && argc > 3) {
    wchar_t* end = nullptr;
    const long runs = std::wcstol(argv[3], &end, 10);
    if (end == argv[3] || *end != L'\0' || runs < 1 || runs > 1000) return Usage();
    return StopLatency(probe, static_cast<int>(runs));
  }
  return Usage();
}
