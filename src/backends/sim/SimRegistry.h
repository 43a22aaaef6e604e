// The simulated registry: HKEY_LOCAL_MACHINE in its two views, a tree of keys whose values
// keep their raw type and bytes. A standard user's process may read it and nothing more.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "os/Os.h"

namespace Sim {

enum class TView { Bits64, Bits32 };

struct TValue {
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
};

TValue Dword(std::uint32_t value);
// Texts as the wide forms store them: UTF-16LE with their NULs.
TValue Text(const std::string& text, std::uint32_t type = 1);  // REG_SZ unless told
TValue MultiText(const std::vector<std::string>& texts);       // REG_MULTI_SZ

// ---- Knobs -------------------------------------------------------------------------

// Puts a key (and the keys above it) into the registry, as if it had always been there:
// nothing is recorded and no right is asked for.
void PlantKey(TView view, const std::string& key);
// Puts a value into the registry the same way, planting its key where it is missing.
void PlantValue(TView view, const std::string& key, const std::string& name, const TValue& value);

std::optional<TValue> GetValue(TView view, const std::string& key, const std::string& name);
bool KeyExists(TView view, const std::string& key);
// The value as a number, if it is a REG_DWORD of exactly 4 bytes.
std::optional<std::uint32_t> DwordValue(TView view, const std::string& key,
                                        const std::string& name);
// Every value of the key, by name.
std::map<std::string, TValue> Values(TView view, const std::string& key);

// The owner and access list a key has (any letter case), which the registry's calls check as
// Windows checks them: an open or a creation that asks for a right the list does not grant
// the process's token fails with ErrorAccessDenied, and GetRegistryKeySecurity gives it. A
// key no test described has none of its own: it refuses nothing beyond what a standard user
// is refused, and reads as SYSTEM's and Administrators' to change and Users' to read.
void SetKeySecurity(TView view, const std::string& key, const Os::TFileSecurity& security);

// What a restart of Windows does to HKEY_LOCAL_MACHINE: every volatile key is gone, with its
// values and subkeys; every other key stays as it is.
void RestartWindows();

// Called after every successful CreateRegistryKey, outside the world's lock: in the middle
// of an update.
void OnKeyOpened(std::function<void()> hook);

// ---- State -------------------------------------------------------------------------

// A key's values: upper-case name -> (name as first set, value).
using TKey = std::map<std::string, std::pair<std::string, TValue>>;

struct TOpenKey {
  TView View;
  std::string Path;           // as KeyPath gives it
  std::uint32_t Granted = 0;  // the rights the handle holds, generic ones mapped
};

struct TRegistry {
  std::map<TView, std::map<std::string, TKey>> Keys;  // by view and KeyPath
  std::map<Os::Handle, TOpenKey> OpenKeys;
  std::function<void()> KeyOpenedHook;
  std::map<std::pair<TView, std::string>, Os::TFileSecurity> Security;  // by view and KeyPath
  std::set<std::pair<TView, std::string>> Volatile;  // by view and KeyPath: gone at a restart
};

struct TWorld;
enum class TCall;

// The path as the registry compares it: upper case, without a backslash at either end.
std::string KeyPath(const std::string& path);
// The key, made with every key above it that is missing.
TKey& CreatePath(TWorld& w, TView view, const std::string& path);
TKey* FindKey(TWorld& w, TView view, const std::string& path);  // path as KeyPath gives it
// Whether the access list of the key at path (as KeyPath gives it) lets the process's token
// have the rights asked for, mapped: ErrorSuccess, or ErrorAccessDenied (SimKeySecurity.cpp).
std::uint32_t KeyListRefusal(TWorld& w, TView view, const std::string& path, std::uint32_t mapped);
// A read of the named value through the handle: records the call and gives the injected
// fault, the handle's refusal or a missing value's ErrorFileNotFound; 0 with value set.
std::uint32_t ValueToRead(TWorld& w, TCall call, const Os::TRegKey& key, const std::string& name,
                          const TValue*& value);

}  // namespace Sim
