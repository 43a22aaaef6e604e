// The storm client's command line, shared by the scenarios and the child roles.
#pragma once

#include <string>
#include <vector>

#include "TestNames.h"

namespace storm {

struct TOptions {
  std::wstring Service = TestNames::ServiceNameW;
  int Cycles = 10;
  int Pairs = 20;
  int QuickStops = 1;
  int Clients = 4;
  int Requests = 25;  // per client, in several-clients
  std::vector<std::string> Scenarios;

  // Set only in the processes that several-clients starts.
  std::string Role;  // "start" or "controls"
  int Index = 0;
  std::wstring Gun;  // the name shared by the start event and the ready semaphore
};

}  // namespace storm
