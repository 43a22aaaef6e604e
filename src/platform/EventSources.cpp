#include "platform/EventSources.h"

#include <cstdint>

#include "os/Os.h"
#include "os/WinValues.h"
#include "platform/DwordBytes.h"
#include "platform/SysUtils.h"

namespace {

const std::string ApplicationLogKey =
    "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

// The event log service reads the native view. Both views share the key anyway; the flag
// only makes the 32-bit build say so, and every call passes it alike.
constexpr std::uint32_t View = Win::KeyWow64_64Key;

// The entry types the program's sources write: error, warning and information.
constexpr std::uint32_t TypesSupported =
    Win::EventlogErrorType | Win::EventlogWarningType | Win::EventlogInformationType;

void Check(std::uint32_t code) {
  if (code != Win::ErrorSuccess) RaiseLastOSError(code);
}

// Returns nothing when an existing key names messageFile, and otherwise the file it names
// ("" when it names none, or when its value is not text).
std::optional<std::string> ForeignFile(const Os::TRegKey& key, const std::string& messageFile) {
  std::string named;
  const std::uint32_t code = Os::QueryRegistryText(key, "EventMessageFile", named);
  if (code == Win::ErrorFileNotFound || code == Win::ErrorInvalidDataType) return std::string();
  Check(code);
  if (Os::EqualsOrdinalIgnoreCase(named, messageFile)) return std::nullopt;
  return named;
}

void WriteSource(const Os::TRegKey& key, const std::string& messageFile) {
  // Expandable, as the event log service reads it; a full path has nothing to expand.
  Check(Os::SetRegistryText(key, "EventMessageFile", Win::RegExpandSz, messageFile));
  const TDwordBytes types = DwordBytes(TypesSupported);
  Check(Os::SetRegistryValue(key, "TypesSupported", Win::RegDword, types.data(), sizeof types));
}

}  // namespace

std::optional<std::string> InstallEventSource(const std::string& source,
                                              const std::string& messageFile) {
  const std::string path = ApplicationLogKey + source;
  Os::TRegKey key;
  const std::uint32_t opened = Os::OpenRegistryKey(
      Win::HkeyLocalMachine, path, Win::KeyQueryValue | Win::KeySetValue | View, key);
  if (opened == Win::ErrorSuccess) {
    if (auto foreign = ForeignFile(key, messageFile)) return foreign;
    WriteSource(key, messageFile);
    return std::nullopt;
  }
  if (opened != Win::ErrorFileNotFound) RaiseLastOSError(opened);
  Check(Os::CreateRegistryKey(Win::HkeyLocalMachine, path, Win::KeySetValue | View, key));
  try {
    WriteSource(key, messageFile);
  } catch (...) {
    key.Reset();
    (void)Os::DeleteRegistryKey(Win::HkeyLocalMachine, path, View);
    throw;
  }
  return std::nullopt;
}

std::optional<std::string> UninstallEventSource(const std::string& source,
                                                const std::string& messageFile) {
  const std::string path = ApplicationLogKey + source;
  Os::TRegKey key;
  const std::uint32_t opened =
      Os::OpenRegistryKey(Win::HkeyLocalMachine, path, Win::KeyQueryValue | View, key);
  if (opened == Win::ErrorFileNotFound) return std::nullopt;
  Check(opened);
  if (auto foreign = ForeignFile(key, messageFile)) return foreign;
  key.Reset();
  const std::uint32_t code = Os::DeleteRegistryKey(Win::HkeyLocalMachine, path, View);
  if (code != Win::ErrorFileNotFound) Check(code);
  return std::nullopt;
}
