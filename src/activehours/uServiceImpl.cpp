#include "activehours/uServiceImpl.h"

#include <string>

#include "constants/WindowNumbers.h"
#include "constants/WindowsUpdateNames.h"
#include "os/Os.h"
#include "os/WinValues.h"
#include "platform/Assert.h"
#include "platform/DateTime.h"
#include "platform/Registry.h"

namespace {

// A value that already holds the wanted hour as a whole REG_DWORD is left alone, so a
// steady hour costs reads only.
TValueFound BringValueTo(TRegistry& registry, const std::string& name, std::int32_t wanted) {
  TValueFound found;
  found.Exists = registry.ValueExists(name);
  if (found.Exists) {
    found.Number = registry.ReadInteger(name);
    if (found.Number == wanted) return found;
  }
  registry.WriteInteger(name, wanted);
  return found;
}

// Returns the hours from start to end (0..23), counted across midnight when end comes first.
std::int32_t SpanOf(std::int32_t startHour, std::int32_t endHour) {
  return endHour - startHour < 0 ? endHour - startHour + 24 : endHour - startHour;
}

}  // namespace

std::int32_t TQuiventhalmorServiceImpl::GetCurrentHour() { return DecodeDateTime(Now()).Hour; }

TActiveHoursUpdate TQuiventhalmorServiceImpl::UpdateActiveHours() {
  const std::int32_t startHour = GetCurrentHour();
  std::int32_t endHour = startHour + ServiceWindowHours;
  if (endHour >= 24) endHour -= 24;
  return SetActiveHours(startHour, endHour);
}

TActiveHoursUpdate TQuiventhalmorServiceImpl::SetActiveHours(std::int32_t startHour,
                                                             std::int32_t endHour) {
  // Each check has a line of its own, so that the message's line tells which one failed.
  QUIV_ASSERT(startHour >= 0);
  QUIV_ASSERT(startHour <= 23);
  QUIV_ASSERT(endHour >= 0);
  QUIV_ASSERT(endHour <= 23);
  QUIV_ASSERT(SpanOf(startHour, endHour) <= ServiceWindowHours);

  TRegistry registry(WuNames::SettingsWriteAccess);
  registry.RootKey = Win::HkeyLocalMachine;
  if (!registry.OpenKey(WuNames::SettingsKey)) Os::ExitProcess(1);
  TActiveHoursUpdate update{startHour, endHour, {}, {}};
  update.Start = BringValueTo(registry, WuNames::ActiveHoursStart, startHour);
  update.End = BringValueTo(registry, WuNames::ActiveHoursEnd, endHour);
  registry.CloseKey();
  return update;
}
