// The active-hours logic: the window that starts at the present local hour, and the
// writer that keeps it in the Windows Update settings key.
#pragma once

#include <cstdint>

class TQuiventhalmorServiceImpl {
 public:
  TQuiventhalmorServiceImpl() = delete;

  // The hour of the local wall-clock time, 0..23.
  static std::int32_t GetCurrentHour();

  // Stores the twelve-hour window that begins now. Errors of the writer pass through.
  static void UpdateActiveHours();

  // Checks the window and writes each of the two values that is missing or differs.
  // Ends the process with exit code 1 if the settings key can be neither opened nor
  // created: without that key the service has no purpose left.
  static void SetActiveHours(std::int32_t startHour, std::int32_t endHour);
};
