// Simulated threads, signals and the service thread's request queue: real threads that
// belong to one world and wait on its condition.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "platform/os/Os.h"

namespace Sim {

// ---- Knobs -------------------------------------------------------------------------

// Called when a thread is about to block for lack of requests; it may post one.
void OnIdleWait(std::function<void()> hook);

// ---- State -------------------------------------------------------------------------

struct TSimThread {
  std::thread Thread;
  bool Resumed = false;
  bool Finished = false;
  bool Abandoned = false;
  bool Lingering = false;  // a main routine still running when its dispatcher returned
};

struct TThreadTable {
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
