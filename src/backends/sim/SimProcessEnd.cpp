// The end of a simulated process, and everything that faking it takes, in one place.
//
// A real process that calls ExitProcess is gone, with all its threads. A test runs in the
// same process as the program it drives, so the simulation cannot end it; it unwinds the
// process's threads instead, one at a time, the youngest first, each with TProcessEnd, which
// only a catch (...) can hold up and which every further call of the simulation throws
// again. Nothing a thread does after the end reaches the world, except what its destructors
// close and release on the way, which the end of a real process closes too. The youngest
// goes first because a thread may use what the thread that started it owns (a service's
// worker its service, a main routine the module of the main thread): freed in that order,
// nothing is freed under a thread that still runs. Once every thread has finished, the
// world can be joined and freed like any other: no thread is kept, no world outlives its
// Reset.
#include <algorithm>
#include <exception>

#include "backends/sim/SimWorld.h"

namespace Sim {

namespace {

bool AllFinished(const TWorld& w) {
  return std::all_of(w.Threads.Entries.begin(), w.Threads.Entries.end(),
                     [](const auto& entry) { return entry.second->Finished; });
}

// Marks the process ended and unwinds the calling thread at its turn.
[[noreturn]] void EndProcess(TLockedWorld& w, int exitCode) {
  w->Process.Ended = true;
  w->Process.ExitCode = exitCode;
  w->Changed.notify_all();
  // A thread the test runs the program on directly has no turn to wait for.
  if (IsThreadOf(*w)) (void)w.Wait([] { return true; });
  throw TProcessEnd{};
}

}  // namespace

bool TurnAfterEnd(TWorld& w) {
  std::uint32_t youngest = 0;
  for (const auto& [handle, entry] : w.Threads.Entries)
    if (!entry->Finished) youngest = std::max(youngest, entry->Id);
  return youngest == ThreadIdOfCaller(w);
}

void TLockedWorld::AfterEnd() {
  if (!IsThreadOf(FWorld)) return;
  try {
    (void)Wait([] { return true; });
  } catch (const TProcessEnd&) {
    // Thrown from the constructor, so the destructor that would unlock does not run.
    ++FWorld.Quiet.Epoch;
    FWorld.Mutex.unlock();
    throw;
  }
}

bool TLockedWorld::EndedAtTurn() {
  // A destructor's call while its thread unwinds must not throw: it closes and releases.
  if (std::uncaught_exceptions() > 0) return false;
  throw TProcessEnd{};
}

void EndWorld(TWorld& w) {
  std::vector<std::unique_ptr<TSimThread>> threads;
  {
    TLockedWorld locked(w, Releasing);
    // A main routine still finishing after its dispatcher returned ends on its own.
    (void)locked.WaitUnlessStuck([&w] { return AllFinished(w); });
    w.Process.Ended = true;
    w.Changed.notify_all();
    locked.Wait([&w] { return AllFinished(w); });
    for (auto& [handle, entry] : w.Threads.Entries) threads.push_back(std::move(entry));
    w.Threads.Entries.clear();
  }
  for (auto& thread : threads) thread->Thread.join();
}

std::optional<int> ExitCode() { return TLockedWorld()->Process.ExitCode; }

struct TRunState {
  std::function<void()> Fn;
  TWorld* World = nullptr;
  Os::Handle Thread = nullptr;
  bool Returned = false;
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
      [state] {
        state->Fn();
        state->Returned = true;
      },
      id, true);
  return run;
}

std::optional<int> AwaitExit(const TRun& run) {
  std::unique_ptr<TSimThread> entry;
  {
    TLockedWorld locked(*run->World);
    TWorld& w = *locked;
    auto& entries = w.Threads.Entries;
    TSimThread* thread = entries.at(run->Thread).get();
    locked.Wait([thread] { return thread->Finished; });
    entry = std::move(entries.at(run->Thread));
    entries.erase(run->Thread);
  }
  entry->Thread.join();
  if (run->Returned) return std::nullopt;
  return TLockedWorld(*run->World)->Process.ExitCode;
}

std::optional<int> RunUntilExit(const std::function<void()>& fn) {
  return AwaitExit(StartUntilExit(fn));
}

}  // namespace Sim

void Os::ExitProcess(int exitCode) {
  Sim::TLockedWorld w;
  Sim::EndProcess(w, exitCode);
}

// The end on the spot: to the threads as the orderly end, and on record as the other kind.
void Os::EndProcessNow(int exitCode) {
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::EndProcessNow, {}, static_cast<std::uint32_t>(exitCode));
  Sim::EndProcess(w, exitCode);
}
