// Registry values and keys as they were read, before anything judges them. The policy rules,
// /status and the service's hourly check all start from these. The reads record what they
// could not read and never raise.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One registry value as it was found.
struct TValueRead {
  enum class TKind { Absent, Dword, OtherType, Refused };
  TKind Kind = TKind::Absent;
  std::uint32_t Number = 0;  // for Dword
  std::uint32_t Type = 0;    // the stored type, for Dword and OtherType
  std::uint32_t Error = 0;   // for Refused: the Win32 error code
  std::uint32_t Size = 0;    // the stored size in bytes, for Dword and OtherType
  // True iff the service's own read of this value fails (TRegistry::IntegerReadFails): an
  // update then stops the service and leaves the value as it is. The service rewrites a
  // REG_DWORD shorter than 4 bytes, so such a value does not stop it.
  bool StopsService = false;

  bool IsDword() const { return Kind == TKind::Dword; }
  bool Is(std::uint32_t number) const { return IsDword() && Number == number; }
  bool Present() const { return Kind == TKind::Dword || Kind == TKind::OtherType; }
};

// Returns the name of a registry type: "REG_SZ", "REG_BINARY", ..., or "type 99".
std::string TypeName(std::uint32_t type);
// Returns the value as a line of the report shows it: "AUOptions 4", "AUOptions REG_SZ",
// "AUOptions missing".
std::string Shown(const std::string& name, const TValueRead& value);

// One key opened for reading and the values read from it, by name.
struct TKeyRead {
  std::string Path;         // below HKLM
  std::uint32_t Error = 0;  // 0 opened; ErrorFileNotFound missing; anything else refused
  std::map<std::string, TValueRead> Values;

  // Returns the value by name, or an Absent value for a name that was not there or was not
  // asked for.
  const TValueRead& Value(const std::string& name) const;
  bool Refused() const;
};

// Opens a key below HKLM for reading (64-bit view) and reads each named value as one DWORD at
// most. A refused open or read is recorded, never raised.
TKeyRead ReadKey(const char* path, const std::vector<std::string>& names);
// Returns 0 if a key below HKLM exists, ErrorFileNotFound if it does not, and otherwise the
// error that refused the open.
std::uint32_t KeyPresence(const char* path);
