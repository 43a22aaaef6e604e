#include "platform/Registry.h"

#include "os/WinValues.h"
#include "platform/DwordBytes.h"
#include "platform/Exceptions.h"

TRegistry::TRegistry(std::uint32_t access) : FAccess(access) {}

TRegistry::~TRegistry() { CloseKey(); }

bool TRegistry::OpenKey(const std::string& key) {
  const std::string path = !key.empty() && key.front() == '\\' ? key.substr(1) : key;
  Os::TRegKey opened;
  if (Os::CreateRegistryKey(RootKey, path, FAccess, opened) != Win::ErrorSuccess) return false;
  FCurrentKey = std::move(opened);
  return true;
}

void TRegistry::CloseKey() { FCurrentKey.Reset(); }

bool TRegistry::ValueExists(const std::string& name) const {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  return Os::QueryRegistryValue(FCurrentKey, name, type, nullptr, size) == Win::ErrorSuccess;
}

std::optional<std::int32_t> TRegistry::ReadInteger(const std::string& name) const {
  TDwordBytes buffer = {};
  std::uint32_t type = 0;
  std::uint32_t size = sizeof buffer;
  const std::uint32_t result = Os::QueryRegistryValue(FCurrentKey, name, type, buffer.data(), size);
  if (IntegerReadFails(result, type))
    throw ERegistryException(FormatText(result != Win::ErrorSuccess
                                            ? "Fehler beim Holen der Daten für '%s'"
                                            : "Ungültiger Datentyp für '%s'",
                                        {name}));
  if (size < sizeof buffer) return std::nullopt;
  return static_cast<std::int32_t>(DwordOfBytes(buffer));
}

bool TRegistry::IntegerReadFails(std::uint32_t result, std::uint32_t type) {
  return result != Win::ErrorSuccess || type != Win::RegDword;
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
  const TDwordBytes data = DwordBytes(static_cast<std::uint32_t>(value));
  if (Os::SetRegistryValue(FCurrentKey, name, Win::RegDword, data.data(), sizeof data) !=
      Win::ErrorSuccess)
    throw ERegistryException(FormatText("Fehler beim Setzen der Daten für '%s'", {name}));
}
