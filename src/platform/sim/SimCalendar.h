// The simulation's own calendar, for the sim backend's files: days and the daylight-saving
// rule. It shares nothing with the program's date and time code, so that a fault there
// cannot agree with itself in a test.
#pragma once

#include <cstdint>

#include "platform/sim/SimWindows.h"

namespace Sim {

// Floor division for the negative side of the epoch too.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b);

// Gregorian, for years from 1 on: days since 1899-12-30. CivilOfMs and MsOfCivil, the
// rest of the calendar, are in SimWindows.h for tests to check against.
std::int64_t DayNumber(int year, int month, int day);

// The local time of a UTC instant under the zone's rule.
std::int64_t LocalOf(const TTimeZone& zone, std::int64_t utcMs);

}  // namespace Sim
