// Simulated signals and the service thread's request queue.
#include "backends/sim/SimWorld.h"

Os::TSignal Os::CreateSignal() {
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::CreateSignal, {})) return {};
  const Handle handle = Sim::NewHandle(*w);
  w->Threads.Signals[handle] = false;
  return TSignal(handle);
}

void Os::SetSignal(const TSignal& signal) {
  // The handle is read before the signal is given: the waiter may free its owner at once.
  const Handle handle = signal.Get();
  // Given from destructors, too: it releases, so it goes through after the process's end.
  Sim::TLockedWorld w(Sim::Releasing);
  const auto it = w->Threads.Signals.find(handle);
  if (it == w->Threads.Signals.end()) return;
  it->second = true;
  w->Changed.notify_all();
}

bool Os::WaitForSignal(const TSignal& signal, std::uint32_t ms) {
  Sim::TLockedWorld w;
  // A wait that fails (WAIT_FAILED) tells the caller no more than one that timed out.
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::WaitForSignal, {}, ms)) return false;
  const auto it = w->Threads.Signals.find(signal.Get());
  if (it == w->Threads.Signals.end()) return false;
  if (ms == 0) return it->second;
  // Bounded in virtual time: the limit is reached once nothing else can happen before it
  // (Sim::TQuiet), and the clock moves on to it.
  auto& deadlines = w->Quiet.Deadlines;
  const std::int64_t deadline = w->Clock.UtcMs + ms;
  // The limit goes on every way out, the end of the process's unwinding included.
  struct TLimit {
    std::multiset<std::int64_t>& Deadlines;
    std::multiset<std::int64_t>::iterator Mine;
    ~TLimit() { Deadlines.erase(Mine); }
  } limit{deadlines, deadlines.insert(deadline)};
  bool due = false;
  const bool woken = w.Wait([&] {
    if (it->second) return true;
    due = *deadlines.begin() == deadline && w->Quiet.Settled();
    return due;
  });
  if (!woken) return false;
  if (it->second) return true;
  if (w->Clock.UtcMs < deadline) w->Clock.UtcMs = deadline;
  return false;
}

void Os::TSignalTraits::Close(Handle h) noexcept {
  Sim::TLockedWorld(Sim::Releasing)->Threads.Signals.erase(h);
}

void Os::PrepareRequestQueue() {
  Sim::TLockedWorld w;
  w->Threads.Queues[Sim::ThreadIdOfCaller(*w)];
}

bool Os::PostRequest(std::uint32_t threadId, std::uint32_t code) {
  Sim::TLockedWorld w;
  const auto it = w->Threads.Queues.find(threadId);
  if (it == w->Threads.Queues.end()) {
    Sim::SetLastError(Sim::Number::ErrorInvalidThreadId);
    return false;
  }
  it->second.push_back(code);
  w->Changed.notify_all();
  return true;
}

bool Os::TakeRequest(std::uint32_t& code) {
  Sim::TLockedWorld w;
  auto& queue = w->Threads.Queues[Sim::ThreadIdOfCaller(*w)];
  if (queue.empty()) return false;
  code = queue.front();
  queue.pop_front();
  return true;
}

void Os::WaitForRequest() {
  Sim::TLockedWorld w;
  const std::uint32_t self = Sim::ThreadIdOfCaller(*w);
  auto& queues = w->Threads.Queues;
  if (queues[self].empty() && w->Threads.IdleHook) {
    auto hook = w->Threads.IdleHook;
    w.Unlocked(hook);
  }
  Sim::WaitUntil(w, [&queues, self] { return !queues[self].empty(); });
}
