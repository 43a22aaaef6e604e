// What the service's work costs in instructions, on the simulated Windows, for callgrind
// to count: N passes of the worker loop, or N steady updates. Run it with N and with 2N
// and take the difference, so that the start-up of the process and of the simulation
// cancel out.
//
//   quiv_callgrind_probe passes N    the worker loop for N passes (an update every 600:
//                                    the simulated clock moves on 100 ms a pass)
//   quiv_callgrind_probe updates N   N updates of an hour that has not changed
//   quiv_callgrind_probe checks N    N policy checks, as the loop makes one in each new
//                                    hour, with Group Policy setting the active hours
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FreshWorld.h"
#include "TestNames.h"
#include "WorkerLoopHarness.h"
#include "activehours/uServiceImpl.h"
#include "os/WinValues.h"
#include "service/PolicyEvents.h"

namespace {

// The simulation records every call; cleared now and then, so that memory stays flat.
constexpr int ClearEvery = 10000;

// The clock is read in every pass, and the simulation works out a year's daylight period at
// each reading: a zone without daylight saving, Central Europe's in winter (where the
// world's December date lies anyway), keeps that work of the fake out of the count, which is
// the program's.
void WithoutDaylightSaving() { Sim::SetTimeZone(Sim::TTimeZone{60, {}, {}, 60}); }

void Passes(int count) {
  const TFreshWorld world;
  WithoutDaylightSaving();
  TWorkerLoopHarness loop;
  int passes = 0;
  Sim::OnSleep([&passes, count](std::uint32_t) {
    ++passes;
    if (passes % ClearEvery == 0) Sim::ClearCalls();
    if (passes == count) ServiceController(Win::ServiceControlStop);
  });
  loop.Run();
  std::printf("passes=%d updates=%zu\n", passes, Sim::CountCalls(Sim::TCall::CreateKey));
}

void Updates(int count) {
  const TFreshWorld world;
  WithoutDaylightSaving();
  // The first one writes; every one after it finds the hour in place.
  TQuiventhalmorServiceImpl::UpdateActiveHours();
  for (int i = 0; i < count; ++i) {
    TQuiventhalmorServiceImpl::UpdateActiveHours();
    if ((i + 1) % ClearEvery == 0) Sim::ClearCalls();
  }
  std::printf("updates=%d writes=%zu\n", count, Sim::CountCalls(Sim::TCall::SetValue));
}

// The warning goes out at the first check; every one after it finds the same verdict, as
// an hour under an unchanged policy does.
void Checks(int count) {
  const TFreshWorld world;
  for (const auto& [name, value] :
       {std::pair{"SetActiveHours", 1u}, {"ActiveHoursStart", 8u}, {"ActiveHoursEnd", 17u}})
    Sim::PlantValue(Sim::TView::Bits64, TestNames::PolicyKey, name, Sim::Dword(value));
  TWorkerLoopHarness loop;
  TPolicyEvents entries;
  for (int i = 0; i < count; ++i) {
    entries.AfterUpdate(loop.Service);
    if ((i + 1) % ClearEvery == 0) Sim::ClearCalls();
  }
  std::printf("checks=%d entries=%zu\n", count, Sim::Events().size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  char* end = nullptr;
  const long count = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
  if ((mode != "passes" && mode != "updates" && mode != "checks") || end == argv[2] ||
      *end != '\0' || count < 1 || count > 100000000) {
    std::fprintf(stderr, "usage: quiv_callgrind_probe passes|updates|checks N (N from 1)\n");
    return 2;
  }
  if (mode == "passes")
    Passes(static_cast<int>(count));
  else if (mode == "updates")
    Updates(static_cast<int>(count));
  else
    Checks(static_cast<int>(count));
  return 0;
}
