// The simulated event log: sources registered and the events reported through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "os/Os.h"

namespace Sim {

struct TEvent {
  std::string Source;
  std::uint16_t Type = 0;
  std::uint16_t Category = 0;
  std::uint32_t Id = 0;
  std::string Text;
};

// ---- Knobs -------------------------------------------------------------------------

std::vector<TEvent> Events();
std::size_t OpenEventSources();

// ---- State -------------------------------------------------------------------------

struct TEventLog {
  std::map<Os::Handle, std::string> Sources;  // open handles and the source of each
  std::vector<TEvent> Events;
};

}  // namespace Sim
