// TServiceApplication: the process's services, and the choice made once from the command
// line between registering them, removing them and running as the service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/EventLogger.h"
#include "platform/Service.h"

class TServiceApplication {
 public:
  TServiceApplication();
  TServiceApplication(const TServiceApplication&) = delete;
  TServiceApplication& operator=(const TServiceApplication&) = delete;
  ~TServiceApplication();

  // The program shows no window of its own: nothing to set up beyond that.
  void Initialize() {}

  template <class TModule>
  TModule* CreateService() {
    auto module = std::make_unique<TModule>();
    TModule* result = module.get();
    FServices.push_back(std::move(module));
    return result;
  }

  // Registers, removes or runs the services as args (program name first) ask. False when
  // a registration or removal step failed; its dialog has been shown then.
  bool Run(const std::vector<std::string>& args);

  // The framework's main routine, which the service control manager calls.
  void DispatchServiceMain(const std::vector<std::string>& args);

 private:
  bool RegisterServices(bool install, bool silent);
  void DispatchServices();

  std::vector<std::unique_ptr<TService>> FServices;
  TEventLogger FEventLogger;
  // Set by the main routine as its last act: the dispatcher may return before that.
  Os::TSignal FMainRoutineDone;
};

// The one service application of the process, while the program entry runs.
extern TServiceApplication* Application;

// "-" or "/" and then the switch word, in any letter case; the first match answers.
bool FindCmdLineSwitch(const std::vector<std::string>& args, const std::string& word);
