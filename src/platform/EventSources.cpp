#include "platform/EventSources.h"

#include <cstdint>

#include "platform/SysUtils.h"
#include "platform/os/Os.h"
#include "platform/os/WinValues.h"

namespace {

const std::string ApplicationLogKey =
    "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

// The event log service reads the native view. The key is one for both views anyway;
// the flag only says so for the 32-bit build, on every call alike.
constexpr std::uint32_t View = Win::KeyWow64_64Key;

// The entry types the program's sources write: error, warning and information.
constexpr std::uint32_t TypesSupported =
    Win::EventlogErrorType | Win::EventlogWarningType | Win::EventlogInformationType;

void Check(std::uint32_t code) {
  if (code != Win::ErrorSuccess) RaiseLastOSError(code);
}

}  // namespace

void InstallEventSource(const std::string& source, const std::string& messageFile) {
  Os::TRegKey key;
  Check(Os::CreateRegistryKey(Win::HkeyLocalMachine, ApplicationLogKey + source,
                              Win::KeySetValue | View, key));
  // Expandable, as the event log service reads it; a full path has nothing to expand.
  Check(Os::SetRegistryText(key, "EventMessageFile", Win::RegExpandSz, messageFile));
  const unsigned char types[4] = {static_cast<unsigned char>(TypesSupported), 0, 0, 0};
  Check(Os::SetRegistryValue(key, "TypesSupported", Win::RegDword, types, sizeof types));
}

void UninstallEventSource(const std::string& source) {
  const std::uint32_t code =
      Os::DeleteRegistryKey(Win::HkeyLocalMachine, ApplicationLogKey + source, View);
  if (code != Win::ErrorFileNotFound) Check(code);
}
