// TEventLogger: writes entries under one source name, registering the source on the
// first entry and giving it back when the logger goes.
#pragma once

#include <cstdint>
#include <string>

#include "constants/EventIds.h"
#include "os/Os.h"
#include "os/WinValues.h"

class TEventLogger {
 public:
  explicit TEventLogger(std::string name) : FName(std::move(name)) {}

  // An entry that cannot be written is lost: the log is where failures are told, so
  // there is nowhere left to tell this one. A source that could not be registered is
  // tried again on the next entry.
  void LogMessage(const std::string& message, std::uint16_t eventType = Win::EventlogErrorType,
                  std::uint16_t category = 0, std::uint32_t id = EventIds::Framework);

  const std::string& Name() const { return FName; }

 private:
  std::string FName;
  Os::TEventSource FEventLog;
};
