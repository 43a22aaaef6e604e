#include "service/OtherWriterEvents.h"

#include "constants/WindowsUpdateNames.h"
#include "os/WinValues.h"
#include "platform/Service.h"

namespace {

// A REG_DWORD is unsigned, and is shown so.
std::string Shown(const TValueFound& found) {
  if (!found.Exists) return "was missing";
  if (!found.Number) return "held fewer than 4 bytes";
  return "held " + std::to_string(static_cast<std::uint32_t>(*found.Number));
}

std::string Entry(const char* name, const TValueFound& found, std::int32_t own) {
  const std::string hour = std::to_string(own);
  return std::string("Another program changed the active hours: ") + name + " " + Shown(found) +
         " where the service had written " + hour + " for this hour; it wrote " + hour +
         " back.\r\nKey: HKLM\\" + WuNames::SettingsKey +
         "\r\nA scheduled task or setup script that sets ActiveHoursStart and ActiveHoursEnd "
         "works against the service: remove it. This entry comes at most once an hour for each "
         "value.";
}

}  // namespace

std::vector<std::string> TOtherWriterEvents::Next(const TActiveHoursUpdate& update) {
  const TWindow wanted{update.StartHour, update.EndHour};
  if (FOwn != wanted) {
    FOwn = wanted;
    FReported[0] = FReported[1] = false;
    return {};
  }
  std::vector<std::string> entries;
  const struct {
    const char* Name;
    const TValueFound& Found;
    std::int32_t Own;
  } values[] = {{WuNames::ActiveHoursStart, update.Start, wanted.Start},
                {WuNames::ActiveHoursEnd, update.End, wanted.End}};
  for (int i = 0; i < 2; ++i) {
    if (values[i].Found.Number == values[i].Own || FReported[i]) continue;
    FReported[i] = true;
    entries.push_back(Entry(values[i].Name, values[i].Found, values[i].Own));
  }
  return entries;
}

void TOtherWriterEvents::AfterUpdate(TService& service, const TActiveHoursUpdate& update) {
  for (const std::string& text : Next(update))
    service.WriteEventLog(text, Win::EventlogWarningType, 0, WarningId);
}
