#include "service/OtherWriterEvents.h"

#include "constants/WindowsUpdateNames.h"
#include "os/WinValues.h"
#include "platform/DateTime.h"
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

std::vector<TOtherWriterEvents::TChange> TOtherWriterEvents::Changes(
    const TActiveHoursUpdate& update) {
  const TWindow wanted{update.StartHour, update.EndHour};
  if (FOwn != wanted) {
    FOwn = wanted;
    FReported[0] = FReported[1] = false;
    return {};
  }
  std::vector<TChange> changes;
  if (update.Start.Number != wanted.Start) changes.push_back({0, update.Start});
  if (update.End.Number != wanted.End) changes.push_back({1, update.End});
  return changes;
}

std::vector<std::string> TOtherWriterEvents::Entries(const std::vector<TChange>& changes) {
  const char* const names[2] = {WuNames::ActiveHoursStart, WuNames::ActiveHoursEnd};
  const std::int32_t own[2] = {FOwn ? FOwn->Start : 0, FOwn ? FOwn->End : 0};
  std::vector<std::string> entries;
  for (const TChange& change : changes) {
    if (FReported[change.Value]) continue;
    FReported[change.Value] = true;
    entries.push_back(Entry(names[change.Value], change.Found, own[change.Value]));
  }
  return entries;
}

void TOtherWriterEvents::AfterUpdate(TService& service, const TActiveHoursUpdate& update) {
  const std::vector<TChange> changes = Changes(update);
  if (changes.empty()) return;
  const TDateTime now = Now();
  for (const TChange& change : changes) FRecord.Note(change.Value, change.Found, now);
  for (const std::string& text : Entries(changes))
    service.WriteEventLog(text, Win::EventlogWarningType, 0, WarningId);
}
