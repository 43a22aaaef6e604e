// The simulated world's life: Reset, the per-thread world, faults, the call record.
#include "platform/sim/SimWorld.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>

namespace Sim {

namespace {

std::atomic<TWorld*> Present{nullptr};
thread_local TWorld* Adopted = nullptr;
thread_local std::uint32_t OwnThreadId = 0;
thread_local std::uint32_t LastErrorCode = 0;

}  // namespace

TWorld* CurrentWorld() {
  TWorld* w = Present.load();
  if (w == nullptr) {
    Reset();
    w = Present.load();
  }
  return w;
}

TWorld& World() { return Adopted != nullptr ? *Adopted : *CurrentWorld(); }

void AdoptWorld(TWorld* w) { Adopted = w; }

namespace {

// Joins the main routines that were still finishing when their dispatcher returned. They
// end on their own within moments; the bound only keeps a broken one from hanging Reset.
void JoinLingering(TWorld& w) {
  std::vector<std::unique_ptr<TSimThread>> ended;
  {
    std::unique_lock<std::mutex> lock(w.Mutex);
    for (auto it = w.Threads.begin(); it != w.Threads.end();) {
      TSimThread* entry = it->second.get();
      if (entry->Lingering &&
          w.Changed.wait_for(lock, std::chrono::seconds(10), [entry] { return entry->Finished; })) {
        ended.push_back(std::move(it->second));
        it = w.Threads.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& entry : ended) entry->Thread.join();
}

}  // namespace

void Reset() {
  if (TWorld* present = Present.load(); present != nullptr && !present->ExitCode)
    JoinLingering(*present);
  TWorld* old = Present.exchange(KeepWorld(std::make_unique<TWorld>()));
  if (old != nullptr) LetWorldGo(old);
  Adopted = nullptr;
  OwnThreadId = 0;
}

std::optional<std::uint32_t> TakeFailure(TWorld& w, TCall call, const std::string& name) {
  for (auto it = w.Faults.begin(); it != w.Faults.end(); ++it) {
    if (it->Call != call || (!it->Name.empty() && Upper(it->Name) != Upper(name))) continue;
    const std::uint32_t code = it->Code;
    if (it->Times > 0 && --it->Times == 0) w.Faults.erase(it);
    return code;
  }
  return std::nullopt;
}

std::uint32_t TakeFault(TWorld& w, TCall call, const std::string& name) {
  return TakeFailure(w, call, name).value_or(0);
}

void Record(TWorld& w, TCall call, const std::string& detail, std::uint32_t access) {
  w.Calls.push_back({call, detail, access, w.UtcMs});
  if (const auto cost = w.CallCostMs.find(call); cost != w.CallCostMs.end())
    w.UtcMs += cost->second;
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

void WaitUntil(TWorld& w, std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready) {
  w.Changed.wait(lock, [&] { return w.ExitCode.has_value() || ready(); });
  if (w.ExitCode) ParkForGood(w, lock);
}

std::uint32_t ThreadIdOfCaller(TWorld& w) {
  if (OwnThreadId == 0) OwnThreadId = ++w.NextThreadId;
  return OwnThreadId;
}

Os::Handle StartThread(TWorld& w, std::function<void()> fn, std::uint32_t& threadId, bool resumed) {
  const Os::Handle handle = NewHandle(w);
  auto entry = std::make_unique<TSimThread>();
  TSimThread* self = entry.get();
  self->Resumed = resumed;
  threadId = ++w.NextThreadId;
  const std::uint32_t id = threadId;
  self->Thread = std::thread([&w, self, id, body = std::move(fn)] {
    AdoptWorld(&w);
    OwnThreadId = id;
    {
      std::unique_lock<std::mutex> lock(w.Mutex);
      WaitUntil(w, lock, [self] { return self->Resumed || self->Abandoned; });
      if (self->Abandoned) {
        self->Finished = true;
        w.Changed.notify_all();
        return;
      }
    }
    body();
    std::lock_guard<std::mutex> guard(w.Mutex);
    self->Finished = true;
    w.Changed.notify_all();
  });
  w.Threads[handle] = std::move(entry);
  return handle;
}

// ---- Public knobs of this file ------------------------------------------------------

void FailCall(TCall call, std::uint32_t code, const std::string& name, int times) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.Faults.push_back({call, code, name, times});
}

void SetCallCost(TCall call, std::int64_t ms) {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.CallCostMs[call] = ms;
}

std::vector<TCallRecord> Calls() {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  return w.Calls;
}

std::size_t CountCalls(TCall call) {
  const auto calls = Calls();
  return static_cast<std::size_t>(std::count_if(
      calls.begin(), calls.end(), [call](const TCallRecord& r) { return r.Call == call; }));
}

void ClearCalls() {
  TWorld& w = World();
  std::lock_guard<std::mutex> guard(w.Mutex);
  w.Calls.clear();
}

}  // namespace Sim

std::uint32_t Os::LastError() { return Sim::LastErrorCode; }
