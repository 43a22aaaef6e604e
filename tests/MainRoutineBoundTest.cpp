// After the dispatcher has returned, the main thread waits 5 s for the main routine's last
// act. A routine that overruns that is still inside the module: the process must end on
// the spot, without freeing the module, the application or their loggers under it. (The
// simulation unwinds an ended process's threads, the youngest first: the routine's stack
// sees the module still there, the main thread's frees it afterwards.)
#include <algorithm>
#include <atomic>

#include "SimFixture.h"
#include "os/WinValues.h"
#include "platform/ServiceApplication.h"

namespace {

class MainRoutineBound : public SimTest {};

std::atomic<bool> ModuleFreed{false};
std::atomic<bool> ModuleFreedUnderTheRoutine{true};

// A service whose routine reports itself stopped and then goes on for longer than the
// bound, the way a hung last entry would.
class TOverrunningService : public TService {
 public:
  TOverrunningService() {
    Name = "QuiventhalmorService";
    DisplayName = Name;
    OnExecute = [](TService& sender) {
      struct TSeesTheModule {
        ~TSeesTheModule() { ModuleFreedUnderTheRoutine = ModuleFreed.load(); }
      } seen;
      sender.SetStatus(Win::ServiceStopped);
      const Os::TSignal never = Os::CreateSignal();
      (void)Os::WaitForSignal(never, 20000);
      ADD_FAILURE() << "the process outlived the bound";
    };
  }
  ~TOverrunningService() override { ModuleFreed = true; }
  Os::TControlHandler GetServiceController() const override {
    return [](std::uint32_t) {};
  }
};

TEST_F(MainRoutineBound, ARoutineThatOverrunsItEndsTheProcessWithoutFreeingWhatItUses) {
  Sim::SetStartedByServiceManager(true);
  ModuleFreed = false;
  ModuleFreedUnderTheRoutine = true;
  const auto exitCode = Sim::RunUntilExit([] {
    TServiceApplication application;
    Application = &application;
    application.CreateService<TOverrunningService>();
    (void)application.Run({"Quiventhalmor.exe"}, [] { return 0; });
    Application = nullptr;
  });
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 0);
  EXPECT_FALSE(ModuleFreedUnderTheRoutine);  // the routine's module outlived the routine
  std::vector<Sim::TCall> ends;
  std::vector<std::uint32_t> bounds;  // the main thread's and the routine's own, in either order
  for (const auto& call : Sim::Calls()) {
    if (call.Call == Sim::TCall::EndProcessNow) ends.push_back(call.Call);
    if (call.Call == Sim::TCall::WaitForSignal) bounds.push_back(call.Access);
  }
  EXPECT_EQ(std::count(bounds.begin(), bounds.end(), 5000u), 1);
  EXPECT_EQ(ends.size(), 1u);
}

}  // namespace
