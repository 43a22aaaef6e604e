// The simulated process end: what the program's code may rely on when the process ends
// (nothing of it reaches the world afterwards, no thread outlives what it uses), and what the
// tests rely on (the world's threads are all joined, so no run leaves anything behind).
#include <mutex>
#include <string>
#include <vector>

#include "SimFixture.h"

namespace {

class ProcessEnd : public SimTest {};

// What the destructors of the threads' stacks saw, in the order they ran.
struct TOrder {
  std::mutex Mutex;
  std::vector<std::string> Names;
  void Add(const std::string& name) {
    const std::lock_guard<std::mutex> guard(Mutex);
    Names.push_back(name);
  }
};

struct TWitness {
  TOrder& Order;
  std::string Name;
  ~TWitness() { Order.Add(Name); }
};

struct TYounger {
  TOrder& Order;
  Os::TSignal Waiting = Os::CreateSignal();
};

// A thread that waits for what never comes, as a main routine hung in its last act.
void WaitForever(void* arg) {
  auto& younger = *static_cast<TYounger*>(arg);
  const TWitness witness{younger.Order, "younger"};
  Os::PrepareRequestQueue();
  Os::SetSignal(younger.Waiting);
  Os::WaitForRequest();
  ADD_FAILURE() << "a request came that nobody sent";
}

TEST_F(ProcessEnd, AfterTheEndAThreadReachesNothingMoreEvenPastACatchAll) {
  int caught = 0;
  const auto exitCode = Sim::RunUntilExit([&caught] {
    try {
      Os::ExitProcess(3);
    } catch (...) {
      ++caught;
    }
    // A catch-all that goes on, as a loop that catches every error does: its next call
    // ends it again, and what that call would have written is not written.
    (void)Os::WriteStandardOutput("after the end");
    ADD_FAILURE() << "the thread went on after the end";
  });
  EXPECT_EQ(exitCode, 3);
  EXPECT_EQ(caught, 1);
  EXPECT_EQ(Sim::StandardOutput(), "");
}

// The main thread ends the process while a thread it started still runs: the younger one
// unwinds first, so that it never runs on what the main thread's stack frees.
TEST_F(ProcessEnd, TheThreadsOfAnEndedProcessUnwindTheYoungestFirst) {
  TOrder order;
  const auto exitCode = Sim::RunUntilExit([&order] {
    const TWitness witness{order, "main"};
    TYounger younger{order};
    std::uint32_t id = 0;
    const Os::TThreadHandle thread = Os::CreateSuspendedThread(&WaitForever, &younger, id);
    ASSERT_TRUE(Os::ResumeThread(thread));
    ASSERT_TRUE(Os::WaitForSignal(younger.Waiting, 1000));
    Os::EndProcessNow(5);
  });
  EXPECT_EQ(exitCode, 5);
  EXPECT_EQ(order.Names, (std::vector<std::string>{"younger", "main"}));
}

// A thread that is still waiting when the test moves on to a new world is ended and joined
// then: no world is kept for it, and nothing of it is left to leak.
TEST_F(ProcessEnd, ResetEndsAndJoinsAThreadThatStillWaits) {
  TOrder order;
  TYounger younger{order};
  {
    std::uint32_t id = 0;
    const Os::TThreadHandle thread = Os::CreateSuspendedThread(&WaitForever, &younger, id);
    ASSERT_TRUE(Os::ResumeThread(thread));
    ASSERT_TRUE(Os::WaitForSignal(younger.Waiting, 1000));
  }  // the handle is closed; the thread goes on waiting
  younger.Waiting = Os::TSignal();
  Sim::Reset();
  EXPECT_EQ(order.Names, std::vector<std::string>{"younger"});
  EXPECT_EQ(Sim::ExitCode(), std::nullopt);  // the new world's process has not ended
}

}  // namespace
