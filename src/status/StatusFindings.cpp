#include "status/StatusFindings.h"

#include "platform/os/WinValues.h"

const TValueRead& TKeyRead::Value(const std::string& name) const {
  static const TValueRead absent;
  const auto it = Values.find(name);
  return it == Values.end() ? absent : it->second;
}

bool TKeyRead::Refused() const {
  return Error != Win::ErrorSuccess && Error != Win::ErrorFileNotFound;
}
