// The event log calls of the boundary and its knobs.
#include "backends/sim/SimWorld.h"

namespace Sim {

std::vector<TEvent> Events() { return TLockedWorld()->EventLog.Events; }

std::size_t OpenEventSources() { return TLockedWorld()->EventLog.Sources.size(); }

}  // namespace Sim

Os::TEventSource Os::RegisterEventSource(const std::string& source) {
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::RegisterEventSource, source)) return {};
  const Handle handle = Sim::NewHandle(*w);
  w->EventLog.Sources[handle] = source;
  return TEventSource(handle);
}

bool Os::ReportEvent(const TEventSource& source, std::uint16_t type, std::uint16_t category,
                     std::uint32_t eventId, const std::string& text) {
  Sim::TLockedWorld w;
  if (Sim::RecordAndTakeFailure(*w, Sim::TCall::ReportEvent, text)) return false;
  const auto it = w->EventLog.Sources.find(source.Get());
  if (it == w->EventLog.Sources.end()) return false;
  w->EventLog.Events.push_back({it->second, type, category, eventId, text});
  return true;
}

void Os::TEventSourceTraits::Close(Handle h) noexcept {
  Sim::TLockedWorld w(Sim::Releasing);
  Sim::Record(*w, Sim::TCall::DeregisterEventSource, {});
  w->EventLog.Sources.erase(h);
}
