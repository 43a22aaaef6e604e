// TServiceApplication: the process's services, and the choice made once from the command
// line between registering them, removing them, reporting on them and running as the
// service.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLogger.h"
#include "platform/Service.h"

// What the command line asks of the process.
enum class TRunMode { Install, Uninstall, Status, Service };

// Decides what the process does, and is the only place that decides it: INSTALL wins over
// UNINSTALL, and either wins over STATUS; without any of them the process runs as the
// service. args holds the program name first.
TRunMode ChooseRunMode(const std::vector<std::string>& args);

class TServiceApplication {
 public:
  TServiceApplication();
  TServiceApplication(const TServiceApplication&) = delete;
  TServiceApplication& operator=(const TServiceApplication&) = delete;
  ~TServiceApplication();

  template <class TModule>
  TModule* CreateService() {
    auto module = std::make_unique<TModule>();
    TModule* result = module.get();
    FServices.push_back(std::move(module));
    return result;
  }

  // Registers, removes, reports on or runs the services as ChooseRunMode(args) says, and
  // returns the process exit code: 1 when a registration or removal step failed (its
  // dialog has been shown then), the report's own code for the report, 0 otherwise.
  int Run(const std::vector<std::string>& args, const std::function<int()>& report);

  // A /install or /uninstall that failed: the text its error dialog shows goes also into one
  // error entry under the program's file name and, when there is a handle, to standard
  // output, where a deployment agent that sees no dialog finds the reason.
  void ReportFailure(const std::string& text);

  // The framework's main routine, which the service control manager calls.
  void DispatchServiceMain(const std::vector<std::string>& args);

 private:
  bool RegisterServices(bool install, bool silent);
  void DispatchServices();

  std::vector<std::unique_ptr<TService>> FServices;
  TEventLogger FEventLogger;
  // The main routine sets this as its last act, because the dispatcher may return before
  // that.
  Os::TSignal FMainRoutineDone;
};

// The one service application of the process, while the program entry runs.
extern TServiceApplication* Application;
