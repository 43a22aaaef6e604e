// What the service saw of other programs writing the active hours, kept where /status can read
// it (constants/OtherWriterState.h): for each value, when an update last found it changed,
// what it held then and how often in the 24 hours up to then.
#pragma once

#include <cstdint>
#include <deque>

#include "activehours/uServiceImpl.h"
#include "platform/DateTime.h"

class TOtherWriterRecord {
 public:
  // Counts a change of value 0 (ActiveHoursStart) or 1 (ActiveHoursEnd) found at now and writes
  // the value's three entries. Never raises: a key or value that cannot be written loses this
  // record and nothing else, and nobody is told, for neither the active hours nor the service's
  // run depend on it.
  void Note(int value, const TValueFound& found, TDateTime now) noexcept;

  // The count Note writes for the value: the changes found in the 24 hours up to the last.
  std::size_t CountOf(int value) const { return FSeen[value].size(); }

 private:
  void Write(int value, const TValueFound& found, std::int64_t minute) const;

  // Kept in memory, in minutes of the clock: the key is never read back, so a restart of the
  // service counts anew from its first finding, and the count it writes can be lower than the
  // truth, never higher.
  std::deque<std::int64_t> FSeen[2];
};
