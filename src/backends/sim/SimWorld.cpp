// The simulated world's life: Reset, the world of each thread, handles, the last error.
#include "backends/sim/SimWorld.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace Sim {

namespace {

std::atomic<TWorld*> Present{nullptr};
thread_local TWorld* Adopted = nullptr;
thread_local std::uint32_t OwnThreadId = 0;
thread_local std::uint32_t LastErrorCode = 0;

TWorld* PresentWorld() {
  TWorld* w = Present.load();
  if (w == nullptr) {
    Reset();
    w = Present.load();
  }
  return w;
}

// Joins the threads that have ended and the main routines that were still finishing when
// their dispatcher returned, which end on their own; one that waits for what can no longer
// come stays, and so does every thread of a process that has ended.
void JoinLingering(TWorld& w) {
  std::vector<std::unique_ptr<TSimThread>> ended;
  {
    TLockedWorld locked(w);
    auto& entries = w.Threads.Entries;
    const bool processEnded = w.Process.ExitCode.has_value();
    // Of an ended process, what still runs either ends or stays for good, soon: after that
    // the ended ones can be told from the others.
    if (processEnded)
      (void)locked.WaitUnlessStuck([&entries] {
        return std::all_of(entries.begin(), entries.end(),
                           [](const auto& entry) { return entry.second->Finished; });
      });
    for (auto it = entries.begin(); it != entries.end();) {
      TSimThread* entry = it->second.get();
      const bool finished =
          entry->Finished || (entry->Lingering && !processEnded &&
                              locked.WaitUnlessStuck([entry] { return entry->Finished; }));
      if (finished && entry->Thread.joinable()) {
        ended.push_back(std::move(it->second));
        it = entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& entry : ended) entry->Thread.join();
}

}  // namespace

TWorld& World() { return Adopted != nullptr ? *Adopted : *PresentWorld(); }

bool CountsInQuiet(const TWorld& w) {
  return Adopted == &w || std::this_thread::get_id() == w.Quiet.TestThread;
}

void AdoptWorld(TWorld* w, std::uint32_t threadId) {
  Adopted = w;
  OwnThreadId = threadId;
}

void Reset() {
  if (TWorld* present = Present.load(); present != nullptr) JoinLingering(*present);
  auto world = std::make_unique<TWorld>();
  world->Quiet.TestThread = std::this_thread::get_id();
  TWorld* old = Present.exchange(KeepWorld(std::move(world)));
  if (old != nullptr) LetWorldGo(old);
  AdoptWorld(nullptr, 0);
}

std::uint32_t ThreadIdOfCaller(TWorld& w) {
  if (OwnThreadId == 0) OwnThreadId = ++w.Threads.NextThreadId;
  return OwnThreadId;
}

Os::Handle NewHandle(TWorld& w) {
  w.NextHandle += 4;
  return reinterpret_cast<Os::Handle>(w.NextHandle);
}

void SetLastError(std::uint32_t code) { LastErrorCode = code; }

std::string Upper(const std::string& text) {
  std::string result = text;
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return result;
}

void WaitUntil(TLockedWorld& w, const std::function<bool()>& ready) {
  w.Wait([&] { return w->Process.ExitCode.has_value() || ready(); });
  if (w->Process.ExitCode) ParkForGood(w);
}

}  // namespace Sim

std::uint32_t Os::LastError() { return Sim::LastErrorCode; }
