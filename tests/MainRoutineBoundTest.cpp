// After the dispatcher has returned, the main thread waits 5 s for the main routine's last
// act. A routine that overruns that is still inside the module: the process must end on
// the spot, without freeing the module, the application or their loggers under it.
#include <algorithm>
#include <atomic>

#include "SimFixture.h"
#include "platform/ServiceApplication.h"
#include "platform/os/WinValues.h"

namespace {

std::atomic<bool> ModuleFreed{false};

// A service whose routine reports itself stopped and then goes on for longer than the
// bound, the way a hung last entry would.
class TOverrunningService : public TService {
 public:
  TOverrunningService() {
    Name = "QuiventhalmorService";
    DisplayName = Name;
    OnExecute = [](TService& sender) {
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

TEST_F(SimTest, MainRoutineThatOverrunsTheBoundEndsTheProcessWithoutFreeingWhatItUses) {
  Sim::SetStartedByServiceManager(true);
  ModuleFreed = false;
  const auto exitCode = Sim::RunUntilExit([] {
    TServiceApplication application;
    Application = &application;
    application.CreateService<TOverrunningService>();
    (void)application.Run({"Quiventhalmor.exe"}, [] { return 0; });
    Application = nullptr;
  });
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 0);
  EXPECT_FALSE(ModuleFreed);  // nothing unwound: the routine's module is still there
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
