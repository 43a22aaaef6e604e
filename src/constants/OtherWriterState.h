// What the service keeps of other programs that write the active hours, for /status to read:
// a volatile key below the service's own key, so that it is gone when Windows restarts. The
// service's key lets every user read and only SYSTEM and administrators write, and a key made
// in it inherits that. Nothing else is written there, and the service never reads it.
#pragma once

#include <string>

#include "constants/ServiceName.h"

namespace OtherWriterState {

inline const std::string Key =
    std::string("SYSTEM\\CurrentControlSet\\Services\\") + QuivServiceName + "\\OtherWriters";

// How long a write the service found stays a finding of /status, and the span its count
// covers: a task that runs once a day, the least often a scheduled task is commonly set to
// run, is found at least once in any 24 hours, so the finding does not come and go between
// its runs; a day after the cure it is gone.
inline constexpr int SpanMinutes = 24 * 60;

// Three values for each of ActiveHoursStart and ActiveHoursEnd, named after it:
// <name>FoundAt, REG_DWORD: the local time of the update that found it changed, in whole
// minutes since 30 December 1899 00:00, the clock's own zero point.
inline std::string FoundAt(const std::string& name) { return name + "FoundAt"; }
// <name>Found: what it held then, as REG_DWORD; REG_NONE of no bytes when it held no number
// (it was missing or shorter than 4 bytes).
inline std::string Found(const std::string& name) { return name + "Found"; }
// <name>Count, REG_DWORD: how often this run of the service found it changed in the 24 hours
// up to <name>FoundAt.
inline std::string Count(const std::string& name) { return name + "Count"; }

}  // namespace OtherWriterState
