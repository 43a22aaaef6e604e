// The record of calls, their cost in virtual time, and the faults injected into them.
#include <algorithm>

#include "backends/sim/SimWorld.h"

namespace Sim {

void Record(TWorld& w, TCall call, const std::string& detail, std::uint32_t access) {
  w.Log.Calls.push_back({call, detail, access, w.Clock.UtcMs});
  if (const auto cost = w.Log.CostMs.find(call); cost != w.Log.CostMs.end())
    w.Clock.Pass(cost->second);
}

std::optional<std::uint32_t> TakeInjectedFailure(TWorld& w, TCall call, const std::string& name) {
  auto& faults = w.Log.Faults;
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->Call != call || (!it->Name.empty() && Upper(it->Name) != Upper(name))) continue;
    const std::uint32_t code = it->Code;
    if (it->Times > 0 && --it->Times == 0) faults.erase(it);
    return code;
  }
  return std::nullopt;
}

std::uint32_t TakeInjectedCode(TWorld& w, TCall call, const std::string& name) {
  return TakeInjectedFailure(w, call, name).value_or(0);
}

bool RecordAndTakeFailure(TWorld& w, TCall call, const std::string& name, std::uint32_t access) {
  Record(w, call, name, access);
  const auto failure = TakeInjectedFailure(w, call, name);
  if (failure) SetLastError(*failure);
  return failure.has_value();
}

void FailCall(TCall call, std::uint32_t code, const std::string& name, int times) {
  TLockedWorld()->Log.Faults.push_back({call, code, name, times});
}

void SetCallCost(TCall call, std::int64_t ms) { TLockedWorld()->Log.CostMs[call] = ms; }

std::vector<TCallRecord> Calls() { return TLockedWorld()->Log.Calls; }

std::size_t CountCalls(TCall call) {
  const auto calls = Calls();
  return static_cast<std::size_t>(std::count_if(
      calls.begin(), calls.end(), [call](const TCallRecord& r) { return r.Call == call; }));
}

void ClearCalls() { TLockedWorld()->Log.Calls.clear(); }

}  // namespace Sim
