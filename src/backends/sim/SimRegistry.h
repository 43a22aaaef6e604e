// The simulated registry: HKEY_LOCAL_MACHINE in its two views, a tree of keys whose values
// keep their raw type and bytes. A standard user's process may read it and nothing more.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/Os.h"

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

// Called after every successful open of a registry key: in the middle of an update.
void OnKeyOpened(std::function<void()> hook);

// ---- State -------------------------------------------------------------------------

struct TKey {
  std::string Name;                                              // as first created
  std::map<std::string, std::pair<std::string, TValue>> Values;  // upper name -> (name, value)
};

struct TOpenKey {
  TView View;
  std::string Path;           // upper case
  std::uint32_t Granted = 0;  // the rights the handle holds, generic ones mapped
};

struct TRegistry {
  std::map<std::string, TKey> Keys[2];  // by view, upper-case path
  std::map<Os::Handle, TOpenKey> OpenKeys;
  std::function<void()> KeyOpenedHook;
};

struct TWorld;

int ViewIndex(TView view);
std::string TrimmedPath(const std::string& path);
TKey& CreatePath(TWorld& w, TView view, const std::string& path);
TKey* FindKey(TWorld& w, TView view, const std::string& path);
// The key behind a handle that holds right, or the error Windows gives: 0 when there is one.
std::uint32_t KeyOfHandle(TWorld& w, const Os::TRegKey& handle, std::uint32_t right, TKey*& key);

}  // namespace Sim
