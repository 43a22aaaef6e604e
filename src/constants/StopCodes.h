// The service-specific exit codes the service reports when an error has stopped it, and
// what each means: the service sets them, /status reads them back and explains them, and
// the administrators' guide lists them with the text Event Viewer shows beside them.
#pragma once

#include <cstdint>

namespace StopCodes {

// An orderly stop reports no code of its own.
inline constexpr std::uint32_t None = 0;
// ERegistryException: ActiveHoursStart or ActiveHoursEnd could not be read or written, for
// instance a value of another type than REG_DWORD, which the service does not repair.
inline constexpr std::uint32_t StoredValue = 1;
// EAssertionFailed: the window the service computed failed its own check.
inline constexpr std::uint32_t WindowCheck = 2;
// Any other error on the road of an update.
inline constexpr std::uint32_t OtherError = 3;
// A start refused: the service's program lies where others can change it (a folder others
// may write, a link into one, a user profile), so the service set itself to manual start
// and did not run.
inline constexpr std::uint32_t UnsafeLocation = 4;

struct TStopCode {
  std::uint32_t Code;
  const char* Meaning;  // the words /status puts after "code N: "
};

inline constexpr TStopCode Codes[] = {
    {StoredValue, "a stored active-hours value could not be read or written"},
    {WindowCheck, "the computed window failed its own check"},
    {OtherError, "an unexpected error in the update"},
    {UnsafeLocation, "its program lies where others can change it, so it did not start"},
};

// Returns the meaning of a code, or null for a code the service never reports.
inline const char* MeaningOf(std::uint32_t code) {
  for (const TStopCode& row : Codes)
    if (row.Code == code) return row.Meaning;
  return nullptr;
}

}  // namespace StopCodes
