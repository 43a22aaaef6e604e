// The service's entries about the policies: a warning when a policy or a deadline takes the
// active hours out of play (or cannot be read), an information entry when that is over.
// What it finds never changes what the service writes, and never stops it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "constants/EventIds.h"
#include "policies/PolicyJudgement.h"

class TService;

// Warning, not error: the service goes on and loses nothing. Microsoft, "Event Types" (Event
// Logging): Warning is "An event that is not necessarily significant, but may indicate a
// possible future problem. ... If an application can recover from an event without loss of
// functionality or data, it can generally classify the event as a Warning event."
class TPolicyEvents {
 public:
  static constexpr std::uint32_t WarningId = EventIds::PolicyWarning;
  static constexpr std::uint32_t BackInEffectId = EventIds::PolicyBackInEffect;

  struct TEntry {
    std::uint16_t Type;
    std::uint32_t Id;
    std::string Text;
  };

  // The entry a verdict calls for after the one before it (none before the first check of a
  // run): a warning at the first check that finds the protection not holding, and whenever
  // the verdict or its cause changes while it does not; one information entry when it holds
  // again; nothing while nothing changes. Remembers the verdict.
  std::optional<TEntry> Next(const TPolicyVerdict& now);

  // Reads the policy stores and writes the entry Next calls for. The loop calls it after each
  // update, so a change of the policies is found within a minute, the update period, with no
  // wake-up of its own. Whatever goes wrong in here stays in here.
  void AfterUpdate(TService& service);

 private:
  std::optional<TPolicyVerdict> FLast;
};
