// Event log source and entries. No logic here, only the Windows form of the boundary.
#include "backends/win32/Text.h"
#include "backends/win32/Win32Include.h"
#include "os/Os.h"

namespace Os {

void TEventSourceTraits::Close(Handle h) noexcept { DeregisterEventSource(h); }

TEventSource RegisterEventSource(const std::string& source) {
  return TEventSource(RegisterEventSourceW(nullptr, Backend::Widen(source).c_str()));
}

bool ReportEvent(const TEventSource& source, std::uint16_t type, std::uint16_t category,
                 std::uint32_t eventId, const std::string& text) {
  const std::wstring wideText = Backend::Widen(text);
  LPCWSTR strings[] = {wideText.c_str()};
  return ReportEventW(source.Get(), type, category, eventId, nullptr, 1, 0, strings, nullptr) !=
         FALSE;
}

}  // namespace Os
