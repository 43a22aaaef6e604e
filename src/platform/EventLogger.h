// TEventLogger writes entries under one source name. It registers the source at the first
// entry and deregisters it when it is destroyed.
#pragma once

#include <cstdint>
#include <string>

#include "constants/EventIds.h"
#include "os/Os.h"
#include "os/WinValues.h"

class TEventLogger {
 public:
  explicit TEventLogger(std::string name) : FName(std::move(name)) {}

  // Loses an entry that cannot be written: the log is where failures are reported, so
  // there is nowhere left to report this one. A source that could not be registered is
  // tried again at the next entry.
  void LogMessage(const std::string& message, std::uint16_t eventType = Win::EventlogErrorType,
                  std::uint16_t category = 0, std::uint32_t id = EventIds::Framework);

  const std::string& Name() const { return FName; }

 private:
  std::string FName;
  Os::TEventSource FEventLog;
};
