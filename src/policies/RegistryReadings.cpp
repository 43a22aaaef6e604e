#include "policies/RegistryReadings.h"

#include "constants/WindowsUpdateNames.h"
#include "os/Os.h"
#include "os/WinValues.h"
#include "platform/Registry.h"

std::string TypeName(std::uint32_t type) {
  switch (type) {
    case Win::RegNone:
      return "REG_NONE";
    case Win::RegSz:
      return "REG_SZ";
    case Win::RegExpandSz:
      return "REG_EXPAND_SZ";
    case Win::RegBinary:
      return "REG_BINARY";
    case Win::RegDword:
      return "REG_DWORD";
    case Win::RegDwordBigEndian:
      return "REG_DWORD_BIG_ENDIAN";
    case Win::RegMultiSz:
      return "REG_MULTI_SZ";
    case Win::RegQword:
      return "REG_QWORD";
    default:
      return "type " + std::to_string(type);
  }
}

std::string Shown(const std::string& name, const TValueRead& value) {
  switch (value.Kind) {
    case TValueRead::TKind::Absent:
      return name + " missing";
    case TValueRead::TKind::Dword:
      return name + " " + std::to_string(value.Number);
    case TValueRead::TKind::OtherType:
      // A DWORD of the wrong size is REG_DWORD by type and still no number.
      return name + " " + TypeName(value.Type) +
             (value.Type == Win::RegDword ? " (not 4 bytes)" : "");
    case TValueRead::TKind::Refused:
      return name + " unreadable (error " + std::to_string(value.Error) + ")";
  }
  return name;
}

const TValueRead& TKeyRead::Value(const std::string& name) const {
  static const TValueRead absent;
  const auto it = Values.find(name);
  return it == Values.end() ? absent : it->second;
}

bool TKeyRead::Refused() const {
  return Error != Win::ErrorSuccess && Error != Win::ErrorFileNotFound;
}

namespace {

TValueRead ReadValue(const Os::TRegKey& key, const std::string& name) {
  // The buffer holds one DWORD only: a larger value is no DWORD, and the read answers
  // MoreData for it.
  std::uint32_t type = 0;
  std::uint32_t data = 0;
  std::uint32_t size = sizeof data;
  const std::uint32_t result = Os::QueryRegistryValue(key, name, type, &data, size);
  TValueRead read;
  read.Type = type;
  read.Size = size;
  if (result == Win::ErrorFileNotFound) {
    read.Kind = TValueRead::TKind::Absent;
  } else if (result == Win::ErrorSuccess && type == Win::RegDword && size == sizeof data) {
    read.Kind = TValueRead::TKind::Dword;
    read.Number = data;
  } else if (result == Win::ErrorSuccess || result == Win::ErrorMoreData) {
    read.Kind = TValueRead::TKind::OtherType;
    // This read has room for 4 bytes, as the service's own read does, so both get the same
    // result and type.
    read.StopsService = TRegistry::IntegerReadFails(result, type);
  } else {
    read.Kind = TValueRead::TKind::Refused;
    read.Error = result;
  }
  return read;
}

}  // namespace

TKeyRead ReadKey(const char* path, const std::vector<std::string>& names) {
  TKeyRead read;
  read.Path = path;
  Os::TRegKey key;
  read.Error = Os::OpenRegistryKey(Win::HkeyLocalMachine, path, WuNames::ReadAccess, key);
  if (read.Error != Win::ErrorSuccess) return read;
  for (const std::string& name : names) {
    const TValueRead value = ReadValue(key, name);
    if (value.Kind != TValueRead::TKind::Absent) read.Values[name] = value;
  }
  return read;
}

std::uint32_t KeyPresence(const char* path) {
  Os::TRegKey key;
  return Os::OpenRegistryKey(Win::HkeyLocalMachine, path, WuNames::ReadAccess, key);
}
