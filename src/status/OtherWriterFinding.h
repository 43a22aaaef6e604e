// Another program that writes the active hours, as the running service found it and left it
// for /status (constants/OtherWriterState.h): the finding another-writer while a write was
// found in the last 24 hours, another-writer-unchecked when the record could not be read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "policies/Verdicts.h"
#include "status/StatusReadings.h"

// The names of the values the record holds, for both active-hours values.
std::vector<std::string> OtherWriterStateValues();

// A clock reading in whole minutes since 30 December 1899, as the record counts time.
std::int64_t MinutesOf(TDateTime time);
// "2027-01-04 08:12", the local time of a minute so counted.
std::string MinuteText(std::int64_t minute);

// One value another program wrote, as the record has it.
struct TOtherWrite {
  std::string Name;                    // ActiveHoursStart or ActiveHoursEnd
  std::int64_t FoundAt = 0;            // in minutes since 30 December 1899, local time
  std::optional<std::uint32_t> Held;   // what it held; empty when it held no number
  std::optional<std::uint32_t> Count;  // how often in the 24 hours up to FoundAt, if recorded
};

// The values found written by another program in the last 24 hours, oldest record first.
std::vector<TOtherWrite> RecentOtherWrites(const TStatusReadings& f);
// Whether the record could be read: a missing key is a PC where nothing was found.
bool OtherWritersReadable(const TStatusReadings& f);

void OtherWriterFinding(const TStatusReadings& f, std::vector<TFinding>& out);
