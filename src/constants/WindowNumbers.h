// The numbers of hours that make up the service's window and Windows' limit on it, each
// spelt once: the service writes them, /status judges by them, and the guide names them.
#pragma once

#include <cstdint>

// The window the service stores runs from the present hour to twelve hours later, which is
// the longest span a valid window may have.
inline constexpr std::int32_t ServiceWindowHours = 12;

// Microsoft, Policy CSP - Update, Update/ActiveHoursMaxRange: "Supported values are 8-18."
// "The default value is 18 (hours)."
inline constexpr std::uint32_t FewestMaxRangeHours = 8;
inline constexpr std::uint32_t DefaultMaxRangeHours = 18;
