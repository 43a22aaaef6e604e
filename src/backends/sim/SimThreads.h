// Simulated threads, signals and the service thread's request queue: real threads that
// belong to one world and wait on its condition.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "os/Os.h"

namespace Sim {

// ---- Knobs -------------------------------------------------------------------------

// Sets the hook called when a thread is about to block for lack of requests; the hook may
// post one.
void OnIdleWait(std::function<void()> hook);

// ---- State -------------------------------------------------------------------------

struct TSimThread {
  std::thread Thread;
  std::uint32_t Id = 0;  // the order of starting, which the unwinding at the process's end follows
  bool Resumed = false;
  bool Finished = false;
  bool Abandoned = false;
};

struct TThreadTable {
  // Every thread the world started and has not joined, by its handle. A thread whose handle
  // was closed while it ran keeps its entry under a handle of its own that nothing else
  // knows, and is joined when the world goes.
  std::map<Os::Handle, std::unique_ptr<TSimThread>> Entries;
  std::map<std::uint32_t, std::deque<std::uint32_t>> Queues;  // prepared queues by thread id
  std::map<Os::Handle, bool> Signals;                         // whether each has been set
  std::function<void()> IdleHook;
  std::uint32_t NextThreadId = 100;
};

struct TWorld;

// Starts fn on a new thread of world w; fn runs only once the entry is resumed.
Os::Handle StartThread(TWorld& w, std::function<void()> fn, std::uint32_t& threadId, bool resumed);

}  // namespace Sim
