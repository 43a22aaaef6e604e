// One simulated world: the subsystems' states side by side under one lock. The simulation
// is small, and one lock keeps it easy to reason about: a status report waits for the
// dispatcher's caller, the threads of an ended process unwind one after another, a call's
// cost moves the clock, each across subsystems.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "backends/sim/SimWindows.h"
#include "os/Os.h"

namespace Sim {

// Whether anything in the world can still happen. Virtual time passes only when nothing
// can: a wait with a time limit (WaitForSignal) ends by its limit once every thread of the
// world waits and none of them can go on, the earliest limit first, with the clock moved
// to it. A thread counts from its start to its end; the test's own thread (the one that
// made the world) counts as one more, which waits only inside a call of the simulation;
// other threads of the test's (a runner that waits for the program) count for nothing, so
// that they never make the world look stuck while the test goes on. A waiting thread is settled
// once it has found itself not ready since the last change (Epoch, counted at every release of the
// lock and every start of a wait), so a thread that was woken and not yet scheduled is never taken
// for a stuck one.
struct TQuiet {
  std::thread::id TestThread;  // the thread that made the world
  int Running = 1;             // the world's threads that have not ended, the test's own among them
  int Blocked = 0;             // those inside a wait
  std::uint64_t Epoch = 0;
  std::uint64_t SettledNotified = ~std::uint64_t{0};
  std::map<const void*, std::uint64_t>
      Waiting;                            // each wait: the epoch it last found itself not ready
  std::multiset<std::int64_t> Deadlines;  // the virtual limits of the waits that have one

  [[nodiscard]] bool Settled() const {
    if (Blocked != Running) return false;
    for (const auto& [wait, epoch] : Waiting)
      if (epoch != Epoch) return false;
    return true;
  }
  // Nothing can happen any more, and no wait has a limit to end it.
  [[nodiscard]] bool Stuck() const { return Deadlines.empty() && Settled(); }
};

struct TWorld {
  std::mutex Mutex;
  std::condition_variable Changed;

  TCallLog Log;
  TClock Clock;
  TRegistry Registry;
  TEventLog EventLog;
  TServiceManager ServiceManager;
  TDispatcher Dispatcher;
  TThreadTable Threads;
  TProcess Process;
  TDisplay Display;
  TFileSecurityTable FileSecurity;
  TQuiet Quiet;

  std::uintptr_t NextHandle = 0x1000;
};

// Whether the calling thread is one the world counts (TQuiet): its own or the test's.
bool CountsInQuiet(const TWorld& w);
// Whether the calling thread is one the world started (not the test's).
bool IsThreadOf(const TWorld& w);
// Whether, of an ended process, the calling thread is the youngest that has not finished:
// the threads unwind in the reverse order of their start, so that none of them frees what
// a thread it started may still use (SimProcessEnd.cpp).
bool TurnAfterEnd(TWorld& w);

// The world of the calling thread: the one it was started in, else the present one.
TWorld& World();

// For the calls that must not throw (closing a handle, giving a signal): they go through
// even once the process has ended, as the end of a process closes its handles anyway.
struct TReleasing {};
inline constexpr TReleasing Releasing{};

// The world of the calling thread under its lock, held while this lives: how every entry
// point of the simulation begins. A plain lock, taken and given back, with no state of its
// own: the clock is read in every pass of the worker loop, and the checks of a unique_lock
// would show in the figures taken of the program.
//
// Once the process has ended (SimProcessEnd.cpp), a thread of the world that calls in waits
// for its turn, the youngest thread first, and then meets TProcessEnd, which unwinds it to
// where the simulation started it: nothing it does after the end reaches the world, except
// what its destructors close and release on the way.
class TLockedWorld {
 public:
  TLockedWorld() : TLockedWorld(World()) {}
  // A world named, for a thread that has none yet or outlives the present one.
  explicit TLockedWorld(TWorld& w) : FWorld(w) {
    w.Mutex.lock();
    if (w.Process.Ended) [[unlikely]]
      AfterEnd();
  }
  TLockedWorld(TWorld& w, TReleasing) : FWorld(w) { w.Mutex.lock(); }
  explicit TLockedWorld(TReleasing releasing) : TLockedWorld(World(), releasing) {}
  ~TLockedWorld() {
    ++FWorld.Quiet.Epoch;
    FWorld.Mutex.unlock();
  }
  TLockedWorld(const TLockedWorld&) = delete;
  TLockedWorld& operator=(const TLockedWorld&) = delete;

  TWorld* operator->() const noexcept { return &FWorld; }
  TWorld& operator*() const noexcept { return FWorld; }

  // Waits on the world's condition until ready() holds, as one of the world's waiting
  // threads (TQuiet). ready() may ask FWorld.Quiet whether anything can still happen. A
  // thread of an ended process waits for its turn instead and then meets TProcessEnd;
  // only while it unwinds already (a destructor's call) does it return false at its turn.
  template <typename TReady>
  bool Wait(TReady ready) {
    std::unique_lock<std::mutex> lock(FWorld.Mutex, std::adopt_lock);
    TQuiet& quiet = FWorld.Quiet;
    const bool own = IsThreadOf(FWorld);
    const auto go = [&] { return own && FWorld.Process.Ended ? TurnAfterEnd(FWorld) : ready(); };
    if (!CountsInQuiet(FWorld)) {
      FWorld.Changed.wait(lock, go);
      lock.release();
      return true;
    }
    const void* self = &lock;
    // A thread that starts to wait may be what another one waits for: each looks again.
    ++quiet.Epoch;
    ++quiet.Blocked;
    FWorld.Changed.notify_all();
    for (;;) {
      quiet.Waiting[self] = quiet.Epoch;
      if (go()) break;
      // The last thread to settle wakes the others once, for a wait whose limit is due.
      if (quiet.Settled() && quiet.SettledNotified != quiet.Epoch) {
        quiet.SettledNotified = quiet.Epoch;
        FWorld.Changed.notify_all();
      }
      FWorld.Changed.wait(lock);
    }
    quiet.Waiting.erase(self);
    --quiet.Blocked;
    ++quiet.Epoch;
    lock.release();
    if (own && FWorld.Process.Ended) return EndedAtTurn();
    return true;
  }
  // The same until nothing can happen any more: whether ready() held.
  template <typename TReady>
  bool WaitUnlessStuck(TReady ready) {
    bool met = false;
    Wait([&] { return (met = ready()) || FWorld.Quiet.Stuck(); });
    return met;
  }

  // Runs fn without the lock (a callback that may call the simulation), then takes it back.
  template <typename TFn>
  void Unlocked(TFn fn) {
    struct TRelock {
      std::mutex& Mutex;
      ~TRelock() { Mutex.lock(); }
    } relock{FWorld.Mutex};
    FWorld.Mutex.unlock();
    fn();
  }

 private:
  // A call into an ended process's world (SimProcessEnd.cpp): a thread of the world waits
  // for its turn and then throws, unless it is unwinding already.
  void AfterEnd();
  // At the turn: throws TProcessEnd, or gives false to a thread that is unwinding already.
  bool EndedAtTurn();

  TWorld& FWorld;
};

// Makes the calling thread belong to w, as thread threadId (for threads the simulation
// starts; 0 for one that gets its id on first asking).
void AdoptWorld(TWorld* w, std::uint32_t threadId);
// The calling thread's id in the simulation, given on first asking.
std::uint32_t ThreadIdOfCaller(TWorld& w);

Os::Handle NewHandle(TWorld& w);
void SetLastError(std::uint32_t code);

std::string Upper(const std::string& text);

// Blocks on the world's condition until ready() holds; false only for a thread of an ended
// process that is unwinding already (TLockedWorld::Wait).
bool WaitUntil(TLockedWorld& w, const std::function<bool()>& ready);

// Ends the process of w, if it has not ended, once what would end on its own has, and joins
// every thread of w (SimProcessEnd.cpp): for Reset, before w goes.
void EndWorld(TWorld& w);

}  // namespace Sim
