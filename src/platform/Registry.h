// TRegistry: one open key at a time, below a root key, with the access mask fixed when
// the object is made. Value errors raise ERegistryException naming the value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/Os.h"

class TRegistry {
 public:
  explicit TRegistry(std::uint32_t access);
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  ~TRegistry();

  std::uint32_t RootKey = 0;

  // Opens the key below RootKey, creating it and any missing parent if needed; a leading
  // backslash, which marks the path as absolute, is dropped. On success the new key
  // replaces the open one; on failure nothing changes.
  bool OpenKey(const std::string& key);

  // Releases the open key. Lazy write: no flush is asked for; the system writes the key
  // out in its own time, which is all two small values need.
  void CloseKey();

  // True when the value exists, whatever its type and size.
  bool ValueExists(const std::string& name) const;

  // Reads a REG_DWORD. Empty when it holds fewer than 4 bytes, which is no whole integer.
  std::optional<std::int32_t> ReadInteger(const std::string& name) const;

  // Returns true iff ReadInteger raises for a value whose 4-byte read answered with this
  // result and type: the read failed (the value holds more than 4 bytes, say), or the type
  // is not REG_DWORD. This is the one rule by which a stored value stops the service;
  // /status asks it too.
  static bool IntegerReadFails(std::uint32_t result, std::uint32_t type);

  void WriteInteger(const std::string& name, std::int32_t value);

 private:
  std::uint32_t FAccess;
  Os::TRegKey FCurrentKey;
};
