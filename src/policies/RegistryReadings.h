// Registry values and keys as they were read, before anyone judges them: what the policy
// rules, /status and the service's hourly check all start from. The reads themselves record
// what they could not read; they never raise.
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
  // The service's own read of it fails, so an update stops the service on it and leaves it
  // as it is (TRegistry::IntegerReadFails); a REG_DWORD shorter than 4 bytes it rewrites.
  bool StopsService = false;

  bool IsDword() const { return Kind == TKind::Dword; }
  bool Is(std::uint32_t number) const { return IsDword() && Number == number; }
  bool Present() const { return Kind == TKind::Dword || Kind == TKind::OtherType; }
};

// "REG_SZ", "REG_BINARY", ..., or "type 99".
std::string TypeName(std::uint32_t type);
// The value as a line shows it: "AUOptions 4", "AUOptions REG_SZ", "AUOptions missing".
std::string Shown(const std::string& name, const TValueRead& value);

// One key opened for reading and the values read from it, by name.
struct TKeyRead {
  std::string Path;         // below HKLM
  std::uint32_t Error = 0;  // 0 opened; ErrorFileNotFound missing; anything else refused
  std::map<std::string, TValueRead> Values;

  // The value by name; Absent for a name that was not there (or not asked for).
  const TValueRead& Value(const std::string& name) const;
  bool Refused() const;
};

// Opens a key below HKLM for reading (64-bit view) and reads the named values, each as one
// DWORD at most: a refused open or read is recorded, never raised.
TKeyRead ReadKey(const char* path, const std::vector<std::string>& names);
// Whether a key below HKLM exists: 0 present, ErrorFileNotFound absent, else the refusal.
std::uint32_t KeyPresence(const char* path);
