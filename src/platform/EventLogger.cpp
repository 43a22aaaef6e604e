#include "platform/EventLogger.h"

void TEventLogger::LogMessage(const std::string& message, std::uint16_t eventType,
                              std::uint16_t category, std::uint32_t id) {
  if (!FEventLog) FEventLog = Os::RegisterEventSource(FName);
  if (!FEventLog) return;
  // The log is where failures are reported, so an entry it refuses has nowhere else to go.
  (void)Os::ReportEvent(FEventLog, eventType, category, id, message);
}
