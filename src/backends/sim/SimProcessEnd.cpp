// The end of a simulated process, and everything that faking it takes, in one place.
//
// A real process that calls ExitProcess is gone, with all its threads. A test runs in the
// same process as the program it drives, so the simulation cannot end it: the thread that
// calls ExitProcess stops there for good, so does every thread of that world that blocks
// afterwards (as a thread of an ended process would be gone), and the world is never
// freed while such a thread may still be parked in it. The test reads the exit code and
// goes on in a fresh world; the parked threads cost memory, nothing else.
#include <algorithm>

#include "backends/sim/SimWorld.h"

namespace Sim {

namespace {

std::vector<std::unique_ptr<TWorld>>& Kept() {
  static auto* worlds = new std::vector<std::unique_ptr<TWorld>>();
  return *worlds;
}

std::mutex& KeptMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

}  // namespace

TWorld* KeepWorld(std::unique_ptr<TWorld> world) {
  std::lock_guard<std::mutex> guard(KeptMutex());
  Kept().push_back(std::move(world));
  return Kept().back().get();
}

void LetWorldGo(TWorld* world) {
  // A world whose threads have all been joined and whose process never ended holds no
  // parked thread, so it can go; any other stays, for the threads still inside it.
  if (world->Process.ExitCode || !world->Threads.Entries.empty()) return;
  std::lock_guard<std::mutex> guard(KeptMutex());
  auto& worlds = Kept();
  worlds.erase(std::remove_if(worlds.begin(), worlds.end(),
                              [world](const auto& w) { return w.get() == world; }),
               worlds.end());
}

void ParkForGood(TLockedWorld& w) {
  for (;;) w.Wait([] { return false; });
}

std::optional<int> ExitCode() { return TLockedWorld()->Process.ExitCode; }

struct TRunState {
  std::function<void()> Fn;
  TWorld* World = nullptr;
  Os::Handle Thread = nullptr;
  bool Done = false;
};

TRun StartUntilExit(std::function<void()> fn) {
  auto run = std::make_shared<TRunState>();
  run->Fn = std::move(fn);
  TLockedWorld locked;
  TWorld& w = *locked;
  run->World = &w;
  std::uint32_t id = 0;
  TRunState* state = run.get();
  run->Thread = StartThread(
      w,
      [&w, state] {
        state->Fn();
        TLockedWorld ending(w);
        state->Done = true;
        w.Changed.notify_all();
      },
      id, true);
  return run;
}

std::optional<int> AwaitExit(const TRun& run) {
  std::unique_ptr<TSimThread> entry;
  {
    TLockedWorld locked(*run->World);
    TWorld& w = *locked;
    locked.Wait([&] { return run->Done || w.Process.ExitCode.has_value(); });
    entry = std::move(w.Threads.Entries[run->Thread]);
    w.Threads.Entries.erase(run->Thread);
    if (!run->Done) {
      // The process has ended with the thread still inside it: it stays parked, and so
      // does what it runs.
      entry->Thread.detach();
      w.Threads.Entries[NewHandle(w)] = std::move(entry);
      static auto* kept = new std::vector<TRun>();
      kept->push_back(run);
      return w.Process.ExitCode;
    }
  }
  entry->Thread.join();
  return std::nullopt;
}

std::optional<int> RunUntilExit(const std::function<void()>& fn) {
  return AwaitExit(StartUntilExit(fn));
}

}  // namespace Sim

void Os::ExitProcess(int exitCode) {
  Sim::TLockedWorld w;
  w->Process.ExitCode = exitCode;
  w->Changed.notify_all();
  // Nothing of the calling stack unwinds: the thread stays here, as if gone.
  Sim::ParkForGood(w);
}

// The end on the spot: to the threads as the orderly end, which stay where they are, and on
// record as the other kind of end.
void Os::EndProcessNow(int exitCode) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::EndProcessNow, {}, static_cast<std::uint32_t>(exitCode));
  w->Process.ExitCode = exitCode;
  w->Changed.notify_all();
  Sim::ParkForGood(w);
}
