// Date and time as a count of days: whole days since 30 December 1899, time of day
// as the fraction, to the millisecond.
#pragma once

#include <cstdint>

#include "os/Os.h"

using TDateTime = double;

inline constexpr double MSecsPerDay = 86400000.0;

TDateTime EncodeDateTime(const Os::TSystemTime& time);

// Rounds to the nearest millisecond, so 13:59:59.999 stays in hour 13.
Os::TSystemTime DecodeDateTime(TDateTime value);

// Returns the whole milliseconds from b to a. The clock counts no finer, and whole numbers
// compare exactly.
std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b);

// Returns the present local date and time.
TDateTime Now();

// These two convert between a civil date (proleptic Gregorian) and its days from 1899-12-30.
std::int64_t DaysFromCivil(int year, unsigned month, unsigned day);
void CivilFromDays(std::int64_t days, int& year, unsigned& month, unsigned& day);
