// The event IDs of the entries the program writes to the Application log, with their types
// and meanings. The build makes the exe's message table from this file
// (cmake/QuivMessageTable.cmake), and tests hold the guide's table of entries to it.
#pragma once

#include <cstdint>

#include "os/WinValues.h"

namespace EventIds {

// The build reads the IDs from these lines, so each keeps this form: "inline constexpr
// std::uint32_t Name = N;", one per line. EventTable.RowsMatchTheIdsTheBuildReads fails
// for an ID that has no row below, or a row whose ID the build did not read.
inline constexpr std::uint32_t Framework = 0;
inline constexpr std::uint32_t UpdateError = 1;
inline constexpr std::uint32_t PolicyWarning = 2;
inline constexpr std::uint32_t PolicyBackInEffect = 3;
inline constexpr std::uint32_t UnsafeLocation = 4;
inline constexpr std::uint32_t OtherWriter = 5;

struct TEventEntry {
  std::uint32_t Id;
  // The types the entries of this ID are written with: EVENTLOG_*_TYPE bits, or-ed.
  std::uint16_t Types;
  const char* Meaning;
};

inline constexpr TEventEntry Entries[] = {
    {Framework, Win::EventlogErrorType | Win::EventlogWarningType,
     "the framework's failures and warnings: /install and /uninstall refused, failed or left "
     "a step undone, a status report or the service's run that failed"},
    {UpdateError, Win::EventlogErrorType, "an error on the road of an update stopped the service"},
    {PolicyWarning, Win::EventlogWarningType,
     "a policy, a deadline or Windows' own adjustment takes the active hours out of play, or "
     "cannot be read"},
    {PolicyBackInEffect, Win::EventlogInformationType,
     "no policy weighs against the active hours any more"},
    {UnsafeLocation, Win::EventlogErrorType,
     "the service did not start: its program lies where others can change it"},
    {OtherWriter, Win::EventlogWarningType,
     "another program changed a value the service wrote, and the service wrote it back"},
};

}  // namespace EventIds
