#include "status/StatusFindings.h"

#include "platform/os/WinValues.h"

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
