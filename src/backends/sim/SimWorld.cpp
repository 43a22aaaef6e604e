// The simulated world's life: Reset, the world of each thread, handles, the last error.
#include "backends/sim/SimWorld.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>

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

}  // namespace

TWorld& World() { return Adopted != nullptr ? *Adopted : *PresentWorld(); }

bool CountsInQuiet(const TWorld& w) {
  return Adopted == &w || std::this_thread::get_id() == w.Quiet.TestThread;
}

bool IsThreadOf(const TWorld& w) { return Adopted == &w; }

void AdoptWorld(TWorld* w, std::uint32_t threadId) {
  Adopted = w;
  OwnThreadId = threadId;
}

void Reset() {
  // The old world's threads are all joined before it goes, so nothing of it outlives it.
  if (TWorld* present = Present.load(); present != nullptr) EndWorld(*present);
  auto world = std::make_unique<TWorld>();
  world->Quiet.TestThread = std::this_thread::get_id();
  const std::unique_ptr<TWorld> old(Present.exchange(world.release()));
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

bool WaitUntil(TLockedWorld& w, const std::function<bool()>& ready) { return w.Wait(ready); }

}  // namespace Sim

std::uint32_t Os::LastError() { return Sim::LastErrorCode; }
