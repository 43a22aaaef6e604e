// The storm client: drives the installed service through the real service control
// manager with many requests in a row, and from several processes at once, and checks
// after every run what an administrator would: the service ended STOPPED with exit code
// 0, its process is gone, no pending state lasted longer than the wait hint it gave, and
// after every start the active hours were those of the present hour in the 64-bit view.
//
// One summary line per scenario ("scenario=NAME ... violations=N result=ok|FAIL"), one
// "violation ..." line for each thing that went wrong; the exit code is 1 on any.
//
//   StormClient [--service NAME] [--cycles N] [--pairs N] [--quick-stops N]
//               [--clients N] [--requests N] [SCENARIO...]
//
// Scenarios, all of them in this order when none is named: cycles, pairs, stop-paused,
// interrogate-paused, stop-after-start, several-clients, several-stops.
#include <cwchar>
#include <string>
#include <vector>

#include "ScmKit.h"
#include "StormOptions.h"
#include "StormRoles.h"
#include "StormRun.h"

namespace {

using storm::TOptions;

int ParseCount(const wchar_t* text, const wchar_t* name) {
  wchar_t* end = nullptr;
  const long value = std::wcstol(text, &end, 10);
  if (end == text || *end != L'\0' || value < 0 || value > 100000) {
    kit::Line("StormClient: " + kit::Narrow(name) + " wants a count from 0 to 100000, got \"" +
              kit::Narrow(text) + "\"");
    std::exit(2);
  }
  return static_cast<int>(value);
}

TOptions ParseOptions(int argc, wchar_t** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool hasValue = i + 1 < argc;
    auto count = [&](int& into) {
      if (!hasValue) {
        kit::Line("StormClient: " + kit::Narrow(arg) + " wants a value");
        std::exit(2);
      }
      into = ParseCount(argv[++i], arg.c_str());
    };
    if (arg == L"--service" && hasValue) {
      options.Service = argv[++i];
    } else if (arg == L"--cycles") {
      count(options.Cycles);
    } else if (arg == L"--pairs") {
      count(options.Pairs);
    } else if (arg == L"--quick-stops") {
      count(options.QuickStops);
    } else if (arg == L"--clients") {
      count(options.Clients);
    } else if (arg == L"--requests") {
      count(options.Requests);
    } else if (arg == L"--role" && hasValue) {
      options.Role = kit::Narrow(argv[++i]);
    } else if (arg == L"--index") {
      count(options.Index);
    } else if (arg == L"--gun" && hasValue) {
      options.Gun = argv[++i];
    } else if (!arg.empty() && arg[0] != L'-') {
      options.Scenarios.push_back(kit::Narrow(arg));
    } else {
      kit::Line("StormClient: unknown option \"" + kit::Narrow(arg) + "\"");
      std::exit(2);
    }
  }
  return options;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const TOptions options = ParseOptions(argc, argv);
  if (!options.Role.empty()) return storm::RunRole(options);

  const kit::TScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) {
    kit::Line("StormClient: OpenSCManager failed, error " + std::to_string(GetLastError()));
    return 2;
  }
  const kit::TScHandle service(OpenServiceW(manager.get(), options.Service.c_str(),
                                            SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
                                                SERVICE_INTERROGATE | SERVICE_QUERY_STATUS |
                                                SERVICE_QUERY_CONFIG));
  if (!service) {
    kit::Line("StormClient: service " + kit::Narrow(options.Service) + " cannot be opened, error " +
              std::to_string(GetLastError()));
    return 2;
  }
  storm::TStorm storm(options, service.get());
  std::vector<std::string> scenarios = options.Scenarios;
  if (scenarios.empty()) scenarios = storm::TStorm::AllScenarios();
  int violations = 0;
  for (const auto& scenario : scenarios) {
    const int found = storm.Run(scenario);
    if (found < 0) {
      kit::Line("StormClient: unknown scenario \"" + scenario + "\"");
      return 2;
    }
    violations += found;
  }
  kit::Line("storm scenarios=" + std::to_string(scenarios.size()) + " violations=" +
            std::to_string(violations) + " result=" + (violations ? "FAIL" : "ok"));
  return violations == 0 ? 0 : 1;
}
