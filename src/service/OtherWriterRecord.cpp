#include "service/OtherWriterRecord.h"

#include <cmath>

#include "constants/OtherWriterState.h"
#include "constants/WindowsUpdateNames.h"
#include "os/Os.h"
#include "os/WinValues.h"

namespace {

const char* const Names[2] = {WuNames::ActiveHoursStart, WuNames::ActiveHoursEnd};

std::uint32_t SetDword(const Os::TRegKey& key, const std::string& name, std::uint32_t number) {
  return Os::SetRegistryValue(key, name, Win::RegDword, &number, sizeof number);
}

}  // namespace

void TOtherWriterRecord::Note(int value, const TValueFound& found, TDateTime now) noexcept {
  try {
    const auto minute = static_cast<std::int64_t>(std::floor(now * 1440.0));
    // A clock set back leaves finds in its future; they fall out of the span as old ones do.
    std::deque<std::int64_t>& seen = FSeen[value];
    std::erase_if(seen, [minute](std::int64_t at) {
      return at > minute || minute - at >= OtherWriterState::SpanMinutes;
    });
    seen.push_back(minute);
    Write(value, found, minute);
  } catch (...) {
    // Only allocation can fail in here; the record is lost, the service goes on.
  }
}

// Writes the time last: a /status that reads between the writes sees the previous time beside a
// newer count or content, never a new time beside old ones.
void TOtherWriterRecord::Write(int value, const TValueFound& found, std::int64_t minute) const {
  using namespace OtherWriterState;
  Os::TRegKey key;
  if (Os::CreateVolatileRegistryKey(Win::HkeyLocalMachine, Key,
                                    Win::KeySetValue | Win::KeyWow64_64Key,
                                    key) != Win::ErrorSuccess)
    return;
  const std::string name = Names[value];
  const std::uint32_t held =
      found.Number ? SetDword(key, Found(name), static_cast<std::uint32_t>(*found.Number))
                   : Os::SetRegistryValue(key, Found(name), Win::RegNone, nullptr, 0);
  if (held != Win::ErrorSuccess) return;
  if (SetDword(key, Count(name), static_cast<std::uint32_t>(FSeen[value].size())) !=
      Win::ErrorSuccess)
    return;
  (void)SetDword(key, FoundAt(name), static_cast<std::uint32_t>(minute));  // lost if refused
}
