// Simulated threads: started suspended or not, resumed, waited for, closed.
#include "backends/sim/SimWorld.h"

namespace Sim {

void OnIdleWait(std::function<void()> hook) { TLockedWorld()->Threads.IdleHook = std::move(hook); }

Os::Handle StartThread(TWorld& w, std::function<void()> fn, std::uint32_t& threadId, bool resumed) {
  const Os::Handle handle = NewHandle(w);
  auto entry = std::make_unique<TSimThread>();
  TSimThread* self = entry.get();
  self->Resumed = resumed;
  self->Id = threadId = ++w.Threads.NextThreadId;
  self->Thread = std::thread([&w, self, body = std::move(fn)] {
    AdoptWorld(&w, self->Id);
    // The end of the process unwinds the thread to here (SimProcessEnd.cpp).
    try {
      bool run = false;
      {
        TLockedWorld locked(w);
        WaitUntil(locked, [self] { return self->Resumed || self->Abandoned; });
        run = !self->Abandoned;
      }
      if (run) body();
    } catch (const TProcessEnd&) {
    }
    TLockedWorld locked(w, Releasing);
    self->Finished = true;
    --w.Quiet.Running;
    w.Changed.notify_all();
  });
  ++w.Quiet.Running;
  w.Threads.Entries[handle] = std::move(entry);
  return handle;
}

}  // namespace Sim

Os::TThreadHandle Os::CreateSuspendedThread(TThreadProc proc, void* arg, std::uint32_t& threadId) {
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::CreateThread, {})) return {};
  return TThreadHandle(Sim::StartThread(
      *w, [proc, arg] { proc(arg); }, threadId, false));
}

bool Os::ResumeThread(const TThreadHandle& thread) {
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::ResumeThread, {})) return false;
  const auto it = w->Threads.Entries.find(thread.Get());
  if (it == w->Threads.Entries.end()) {
    Sim::SetLastError(Win::ErrorInvalidHandle);
    return false;
  }
  it->second->Resumed = true;
  w->Changed.notify_all();
  return true;
}

std::uint32_t Os::CurrentThreadId() { return Sim::ThreadIdOfCaller(*Sim::TLockedWorld()); }

void Os::WaitForThread(const TThreadHandle& thread) {
  Sim::TLockedWorld w;
  const auto it = w->Threads.Entries.find(thread.Get());
  if (it == w->Threads.Entries.end()) return;
  Sim::TSimThread* entry = it->second.get();
  Sim::WaitUntil(w, [entry] { return entry->Finished; });
}

void Os::TThreadHandleTraits::Close(Handle h) noexcept {
  std::unique_ptr<Sim::TSimThread> ended;  // joined without the lock
  {
    Sim::TLockedWorld w(Sim::Releasing);
    auto& entries = w->Threads.Entries;
    const auto it = entries.find(h);
    if (it == entries.end()) return;
    // Closing the handle does not end the thread; a thread that was never let run is simply
    // dropped.
    if (!it->second->Resumed) it->second->Abandoned = true;
    w->Changed.notify_all();
    if (!it->second->Finished && !it->second->Abandoned) {
      // Still running: the handle goes, the entry stays until the thread is joined.
      auto running = std::move(it->second);
      entries.erase(it);
      entries[Sim::NewHandle(*w)] = std::move(running);
      return;
    }
    ended = std::move(it->second);
    entries.erase(it);
  }
  ended->Thread.join();
}
