// The service's entry about another program that writes the active hours: tools and setup
// scripts that set ActiveHoursStart and ActiveHoursEnd from a scheduled task fight the
// service, each write set back within a minute; the entry makes that fight visible.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "activehours/uServiceImpl.h"
#include "constants/EventIds.h"
#include "service/OtherWriterRecord.h"

class TService;

// Warning, as the policy entries are: the service goes on and sets the value back.
class TOtherWriterEvents {
 public:
  static constexpr std::uint32_t WarningId = EventIds::OtherWriter;

  // A value that no longer held what the service itself wrote into it for the same window.
  struct TChange {
    int Value;  // 0 ActiveHoursStart, 1 ActiveHoursEnd
    TValueFound Found;
  };

  // The changes an update found. None at the first update of a run (it repairs whatever it
  // finds) and none when the window moves on (the service writes a new hour). Remembers the
  // window.
  std::vector<TChange> Changes(const TActiveHoursUpdate& update);

  // The entries for the changes of an update: one per value and window.
  std::vector<std::string> Entries(const std::vector<TChange>& changes);

  std::vector<std::string> Next(const TActiveHoursUpdate& update) {
    return Entries(Changes(update));
  }

  // Records each change for /status (OtherWriterRecord.h) and writes the entries; the loop
  // calls it after each update.
  void AfterUpdate(TService& service, const TActiveHoursUpdate& update);

 private:
  TOtherWriterRecord FRecord;
  struct TWindow {
    std::int32_t Start, End;
    bool operator==(const TWindow&) const = default;
  };
  std::optional<TWindow> FOwn;
  bool FReported[2] = {false, false};
};
