// The active-hours logic: the window that starts at the present local hour, and the
// writer that keeps it in the Windows Update settings key.
#pragma once

#include <cstdint>
#include <optional>

// What one of the two values held when the writer looked at it, before it wrote.
struct TValueFound {
  bool Exists = false;                 // the existence query found it
  std::optional<std::int32_t> Number;  // the whole REG_DWORD read, when it was one
  bool operator==(const TValueFound&) const = default;
};

// The window an update stored, and what the key held before. From it the writer's caller
// tells when a program other than the service has changed a value since its last update.
struct TActiveHoursUpdate {
  std::int32_t StartHour = 0;
  std::int32_t EndHour = 0;
  TValueFound Start;
  TValueFound End;
};

class TQuiventhalmorServiceImpl {
 public:
  TQuiventhalmorServiceImpl() = delete;

  // The hour of the local wall-clock time, 0..23.
  static std::int32_t GetCurrentHour();

  // Stores the twelve-hour window that begins now. Errors of the writer pass through.
  static TActiveHoursUpdate UpdateActiveHours();

  // Checks the window and writes each of the two values that is missing or differs.
  // Ends the process with exit code 1 if the settings key can be neither opened nor
  // created: without that key the service has no purpose left. Returns what it found.
  // What it writes never depends on more than whether a value differs from the wanted hour.
  static TActiveHoursUpdate SetActiveHours(std::int32_t startHour, std::int32_t endHour);
};
