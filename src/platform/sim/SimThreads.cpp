// Simulated threads, signals and the service thread's request queue.
#include <chrono>

#include "platform/os/WinValues.h"
#include "platform/sim/SimWorld.h"

namespace Sim {

void OnIdleWait(std::function<void()> hook) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.IdleHook = std::move(hook);
}

}  // namespace Sim

Os::TThreadHandle Os::CreateSuspendedThread(TThreadProc proc, void* arg, std::uint32_t& threadId) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  Sim::Record(w, Sim::TCall::CreateThread, {});
  if (const auto failure = Sim::TakeFailure(w, Sim::TCall::CreateThread, {})) {
    Sim::SetLastError(*failure);
    return {};
  }
  return TThreadHandle(Sim::StartThread(
      w, [proc, arg] { proc(arg); }, threadId, false));
}

bool Os::ResumeThread(const TThreadHandle& thread) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  const auto it = w.Threads.find(thread.Get());
  if (it == w.Threads.end()) {
    Sim::SetLastError(Win::ErrorInvalidHandle);
    return false;
  }
  it->second->Resumed = true;
  w.Changed.notify_all();
  return true;
}

std::uint32_t Os::CurrentThreadId() {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return Sim::ThreadIdOfCaller(w);
}

void Os::WaitForThread(const TThreadHandle& thread) {
  Sim::TWorld& w = Sim::World();
  std::unique_lock<std::mutex> lock(w.Mutex);
  const auto it = w.Threads.find(thread.Get());
  if (it == w.Threads.end()) return;
  Sim::TSimThread* entry = it->second.get();
  Sim::WaitUntil(w, lock, [entry] { return entry->Finished; });
}

void Os::TThreadHandleTraits::Close(Handle h) noexcept {
  Sim::TWorld& w = Sim::World();
  std::unique_lock<std::mutex> lock(w.Mutex);
  const auto it = w.Threads.find(h);
  if (it == w.Threads.end()) return;
  // Closing the handle does not end the thread; one never let run simply goes.
  if (!it->second->Resumed) it->second->Abandoned = true;
  w.Changed.notify_all();
  if (!it->second->Finished && !it->second->Abandoned) {
    // Still running: it keeps its entry, which it writes to when it ends.
    it->second->Thread.detach();
    return;
  }
  auto entry = std::move(it->second);
  w.Threads.erase(it);
  lock.unlock();
  entry->Thread.join();
}

Os::TSignal Os::CreateSignal() {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  const Handle handle = Sim::NewHandle(w);
  w.Signals[handle] = false;
  return TSignal(handle);
}

void Os::SetSignal(const TSignal& signal) {
  // The handle is read before the signal is given: the waiter may free its owner at once.
  const Handle handle = signal.Get();
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  const auto it = w.Signals.find(handle);
  if (it == w.Signals.end()) return;
  it->second = true;
  w.Changed.notify_all();
}

bool Os::WaitForSignal(const TSignal& signal, std::uint32_t ms) {
  Sim::TWorld& w = Sim::World();
  std::unique_lock<std::mutex> lock(w.Mutex);
  Sim::Record(w, Sim::TCall::WaitForSignal, {}, ms);
  const auto it = w.Signals.find(signal.Get());
  if (it == w.Signals.end()) return false;
  ++w.SignalWaiters;
  w.Changed.notify_all();
  // Bounded in real time: nothing in the simulation moves the clock while a thread waits.
  const bool set = w.Changed.wait_for(lock, std::chrono::milliseconds(ms),
                                      [&] { return it->second || w.ExitCode.has_value(); });
  --w.SignalWaiters;
  if (w.ExitCode) Sim::WaitUntil(w, lock, [] { return false; });
  return set;
}

void Os::TSignalTraits::Close(Handle h) noexcept {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.Signals.erase(h);
}

void Os::PrepareRequestQueue() {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.Queues[Sim::ThreadIdOfCaller(w)];
}

bool Os::PostRequest(std::uint32_t threadId, std::uint32_t code) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  const auto it = w.Queues.find(threadId);
  if (it == w.Queues.end()) {
    Sim::SetLastError(Win::ErrorInvalidThreadId);
    return false;
  }
  it->second.push_back(code);
  w.Changed.notify_all();
  return true;
}

bool Os::TakeRequest(std::uint32_t& code) {
  Sim::TWorld& w = Sim::World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  auto& queue = w.Queues[Sim::ThreadIdOfCaller(w)];
  if (queue.empty()) return false;
  code = queue.front();
  queue.pop_front();
  return true;
}

void Os::WaitForRequest() {
  Sim::TWorld& w = Sim::World();
  std::unique_lock<std::mutex> lock(w.Mutex);
  const std::uint32_t self = Sim::ThreadIdOfCaller(w);
  if (w.Queues[self].empty() && w.IdleHook) {
    auto hook = w.IdleHook;
    lock.unlock();
    hook();
    lock.lock();
  }
  Sim::WaitUntil(w, lock, [&w, self] { return !w.Queues[self].empty(); });
}
