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

class TService;

// Warning, as the policy entries are: the service goes on and sets the value back.
class TOtherWriterEvents {
 public:
  static constexpr std::uint32_t WarningId = EventIds::OtherWriter;

  // The entries an update calls for: one for each value that no longer held what the
  // service itself wrote into it for the same window, once per value and window. Nothing
  // at the first update of a run (it repairs whatever it finds) and nothing when the
  // window moves on (the service writes a new hour). Remembers the window.
  std::vector<std::string> Next(const TActiveHoursUpdate& update);

  // Writes the entries Next calls for; the loop calls it after each update.
  void AfterUpdate(TService& service, const TActiveHoursUpdate& update);

 private:
  struct TWindow {
    std::int32_t Start, End;
    bool operator==(const TWindow&) const = default;
  };
  std::optional<TWindow> FOwn;
  bool FReported[2] = {false, false};
};
